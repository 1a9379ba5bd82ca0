#include "platform/core/PropertiesIO.h"

#include "platform/core/Log.h"
#include "platform/core/PropertiesBinary.h"

#include "platform/core/JsonReader.h"
#include "platform/core/JsonString.h"
#include "platform/core/PropertiesKeptJson.h"
#include "platform/core/String.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace Revududu::PropertiesIO
{
namespace
{
using Value = Properties::Value;

/// Members starting with "@" carry what JSON has no place for; a parameter whose own name starts
/// with "@" is written with one more "@" in front, so that it cannot be taken for them.
std::string memberName(const std::string& parameterName)
{
    return parameterName.starts_with('@') ? "@" + parameterName : parameterName;
}

/// Writes a tree as JSON text as it goes, in the form nlohmann's dump() gives a value (the
/// same bytes, so that files written before and after compare equal), without making that
/// value first: a value would hold each parameter once more, and its ordered objects would
/// look up each member among those before it.
class JsonWriter
{
public:
    /// `indent` as dump() takes it: negative for one line, else the blanks per level.
    explicit JsonWriter(int indent)
        : m_indent(indent)
    {
    }

    std::string take() { return std::move(m_text); }

    /// Why the tree cannot be written, if it cannot.
    const std::string& refusal() const { return m_refusal; }

    /// False when sub-trees nest deeper than the reader accepts (what is written is read back),
    /// or a name or text is not valid UTF-8.
    bool tree(const Properties& tree, int depth)
    {
        if (depth > PropertiesBinary::maxDepth)
            return refuse("sub-trees nest deeper than " + std::to_string(PropertiesBinary::maxDepth) + " levels");
        open('{');
        if (!tree.name().empty())
        {
            member("@name");
            quoted(tree.name());
        }
        if (!tree.attributes().empty())
        {
            member("@attributes");
            attributes(tree.attributes());
        }
        std::vector<std::string> names = tree.paramNames();
        std::erase_if(names, [&tree](const std::string& name) { return KeptJson::isMarker(tree, name); });
        for (const std::string& name : names)
        {
            member(memberName(name));
            value(*tree.paramValue(name));
        }
        if (!meta(tree, names))
            return false;
        const std::vector<Properties*> subs = tree.subPropertiesList();
        if (!subs.empty())
        {
            member("@children");
            open('[');
            for (const Properties* sub : subs)
            {
                item();
                if (const std::string* kept = KeptJson::item(*sub))
                {
                    if (const std::optional<std::string> why = KeptJson::unwritableValue(*kept, nestingLeft(), true))
                        return refuse("a group kept as it was read cannot be written back: " + *why);
                    m_text += *kept;
                }
                else if (!this->tree(*sub, depth + 1))
                    return false;
            }
            close(']');
        }
        if (!keptMembers(tree, KeptJson::membersName))
            return false;
        close('}');
        return true;
    }

private:
    /// Each parameter that has a default, a type or attributes, under "@meta", and the entries of
    /// it kept as they were read.
    bool meta(const Properties& tree, const std::vector<std::string>& names)
    {
        bool opened = false;
        for (const std::string& name : names)
        {
            const Value* defaultValue = tree.paramDefault(name);
            const PropertiesDetail::ParamType type = tree.paramType(name);
            const std::vector<Properties::Attribute> attributes = tree.paramAttributes(name);
            if (!defaultValue && !type && attributes.empty())
                continue;
            if (!opened)
            {
                member("@meta");
                open('{');
                opened = true;
            }
            member(name);
            open('{');
            if (defaultValue)
            {
                member("default");
                value(*defaultValue);
            }
            if (type)
            {
                member("type");
                m_text += std::to_string(unsigned(type));
            }
            if (!attributes.empty())
            {
                member("attributes");
                this->attributes(attributes);
            }
            close('}');
        }
        if (!opened && KeptJson::isMarker(tree, KeptJson::metaName))
        {
            member("@meta");
            open('{');
            opened = true;
        }
        if (opened && !keptMembers(tree, KeptJson::metaName))
            return false;
        if (opened)
            close('}');
        return true;
    }

    /// The members of the object being written that a reader kept as they were, after its own.
    bool keptMembers(const Properties& tree, std::string_view marker)
    {
        if (!KeptJson::isMarker(tree, marker))
            return true;
        const KeptJson::Writable kept = KeptJson::writable(tree, marker, nestingLeft());
        if (!kept.refused.empty())
            return refuse("a member kept as it was read cannot be written back: " + kept.refused.front().second);
        for (const KeptJson::Member& written : kept.written)
        {
            member(written.name);
            m_text += written.value;
        }
        return true;
    }

    /// The levels of arrays and objects a value written now may nest, as the reader reads it back.
    int nestingLeft() const { return JsonReader::maximumNesting - int(m_empty.size()); }

    void value(const Value& value)
    {
        switch (value.shape)
        {
            case Value::Shape::Text: quoted(value.text); return;
            case Value::Shape::List:
                open('[');
                for (const std::string_view listed : value.items)
                {
                    item();
                    quoted(listed);
                }
                close(']');
                return;
            case Value::Shape::Empty: break;
        }
        m_text += "null";
    }

    void attributes(const std::vector<Properties::Attribute>& attributes)
    {
        open('{');
        for (const auto& a : attributes)
        {
            member(a.name);
            quoted(a.value);
        }
        close('}');
    }

    void quoted(std::string_view text)
    {
        // JSON texts are UTF-8; other bytes cannot be written without changing them.
        if (!JsonString::append(m_text, text) && m_refusal.empty())
            m_refusal = "a name or text is not valid UTF-8";
    }
    bool refuse(std::string reason)
    {
        m_refusal = std::move(reason);
        return false;
    }

    /// Starts an object or array, whose first item or member opens a new line.
    void open(char bracket)
    {
        m_text += bracket;
        m_empty.push_back(true);
    }
    void close(char bracket)
    {
        const bool empty = m_empty.back();
        m_empty.pop_back();
        if (!empty)
            newLine();
        m_text += bracket;
    }
    /// Before each item of an array: its separator and line.
    void item()
    {
        if (!m_empty.back())
            m_text += ',';
        m_empty.back() = false;
        newLine();
    }
    /// Before each member's value: its separator, line and name.
    void member(const std::string& name)
    {
        item();
        quoted(name);
        m_text += m_indent < 0 ? ":" : ": ";
    }
    void newLine()
    {
        if (m_indent < 0)
            return;
        m_text += '\n';
        m_text.append(m_empty.size() * std::size_t(m_indent), ' ');
    }

    int m_indent;
    std::string m_text;
    std::string m_refusal;
    /// Per object or array open, whether nothing is in it yet.
    std::vector<bool> m_empty;
};

/// Why a tree cannot be written.
struct WriteRefusal
{
    std::string reason;
};

/// The JSON text of a tree, or why it cannot be written.
Utils::Expected<std::string, WriteRefusal> writeJSON(const Properties& properties, int indent)
{
    JsonWriter writer(indent);
    if (!writer.tree(properties, 0) || !writer.refusal().empty())
        return WriteRefusal{writer.refusal()};
    return writer.take();
}

/// The tree of a text read from `source`, with what it passed over logged as warnings.
std::optional<Properties> loadedWarning(std::string_view text, const std::string& source, ReadBudget& budget)
{
    JsonReading reading;
    std::optional<Properties> tree = loadFromText(text, source, budget, reading);
    if (tree)
        for (const std::string& line : passedOverWarnings(reading, source))
            Log::log(Log::Warning, "Core.PropertiesIO", line);
    return tree;
}
}    // namespace

std::optional<std::string> toJSONString(const Properties& properties, int indent)
{
    Utils::Expected<std::string, WriteRefusal> text = writeJSON(properties, indent);
    if (!text)
        return std::nullopt;
    return std::move(text).value();
}

bool saveToJSON(const Properties& properties, const std::string& path, int format, const std::string&)
{
    // Formatted before the file is opened, so that a tree that cannot be written leaves an
    // existing file as it was.
    const Utils::Expected<std::string, WriteRefusal> text = writeJSON(properties, format == 2 ? 2 : -1);
    if (!text)
    {
        Log::log(Log::Error, "Core.PropertiesIO", "Cannot write " + path + ": " + text.error().reason);
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
    {
        Log::log(Log::Error, "Core.PropertiesIO", "Cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    file << text.value() << '\n';
    return bool(file);
}

std::vector<std::string> passedOverWarnings(const JsonReading& reading, const std::string& source)
{
    std::vector<std::string> lines;
    for (const std::string& named : reading.passedOver)
        lines.push_back(source + ": " + named);
    if (reading.passedOverCount > reading.passedOver.size())
        lines.push_back(fmt::format("{}: {} more members given more than once; the last one of each is read", source,
                                    String::groupedCount(reading.passedOverCount - reading.passedOver.size())));
    return lines;
}

std::optional<Properties> loadFromString(std::string_view text)
{
    ReadBudget budget;
    return loadedWarning(text, "JSON text", budget);
}

std::optional<Properties> loadFromJSON(const std::string& path)
{
    ReadBudget budget;
    return loadFromJSON(path, budget);
}

std::optional<Properties> loadFromJSON(const std::string& path, ReadBudget& budget)
{
    const std::optional<std::string> text = loadText(path);
    if (!text)
        return std::nullopt;
    return loadedWarning(*text, path, budget);
}

std::optional<Properties> loadFromText(std::string_view text, const std::string& source, ReadBudget& budget,
                                       JsonReading& reading)
{
    Utils::Expected<Properties, std::string> read = readJSON(text, budget, reading);
    if (!read)
    {
        Log::log(Log::Error, "Core.PropertiesIO", "Cannot read " + source + ": " + read.error());
        return std::nullopt;
    }
    return std::move(read).value();
}

std::optional<std::string> loadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        Log::log(Log::Error, "Core.PropertiesIO", "Cannot read " + path + ": it cannot be opened");
        return std::nullopt;
    }
    // Read into a text of the file's size: a string stream, copied out, would hold a large file
    // twice over.
    std::string text;
    file.seekg(0, std::ios::end);
    if (const std::streamoff size = file.tellg(); size >= 0)
    {
        text.resize(std::size_t(size));
        file.seekg(0);
        file.read(text.data(), size);
        text.resize(std::size_t(file.gcount()));
    }
    else
    {
        // No size to go by (a pipe): read as it comes.
        file.clear();
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return text;
}
}    // namespace Revududu::PropertiesIO
