#include "platform/core/JsonReader.h"
#include "platform/core/PropertiesBinary.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/PropertiesMemory.h"
#include "platform/core/PropertiesReadBudget.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace Revududu::PropertiesIO
{
namespace
{
using Json = nlohmann::json;
using Value = Properties::Value;
using Attribute = Properties::Attribute;

/// A name as a message quotes it: a name of a million bytes shows its start, and a control
/// byte shows as \xHH, so that a name holding a line break still gives a one-line message.
std::string quotedName(std::string_view name)
{
    constexpr std::size_t shown = 60;
    std::size_t cut = std::min(name.size(), shown);
    // Never in the middle of a UTF-8 sequence.
    while (cut < name.size() && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    std::string quoted = "\"";
    for (const char c : name.substr(0, cut))
    {
        const auto byte = static_cast<unsigned char>(c);
        quoted += byte < 0x20 || byte == 0x7F ? fmt::format("\\x{:02X}", byte) : std::string(1, c);
    }
    return quoted + (cut < name.size() ? "...\"" : "\"");
}

/// A member name as a step of a JSON pointer, "~" and "/" escaped and, as in messages, shortened.
std::string pointerStep(std::string_view name)
{
    const std::string shown = quotedName(name);
    std::string step;
    for (char c : std::string_view(shown).substr(1, shown.size() - 2))
        step += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return step;
}

/// One value of the text as the parser gives it: a text, number or flag as the tree keeps it,
/// or null, or the start of an object or array.
struct Event
{
    enum class Kind
    {
        Null,
        Text,
        Number,
        Flag,
        Object,
        Array
    };
    Kind kind;
    std::string text;
    /// The value of a whole number from 0 on.
    std::optional<std::uint64_t> whole;

    bool scalar() const { return kind == Kind::Text || kind == Kind::Number || kind == Kind::Flag; }
};

/// The "@meta" entry of a parameter, applied once its tree is read, when every parameter exists.
struct PendingMeta
{
    std::string name;
    std::optional<Value> defaultValue;
    std::optional<PropertiesDetail::ParamType> type;
    std::optional<std::vector<Attribute>> attributes;
};

/// Builds a tree from the parser's events as they come, and refuses, with the place and the
/// reason, whatever the writer would not write back as read: each refusal names the member that
/// holds it. The members of an object cost what they take whatever their order: a parameter
/// given twice is found by the tree's own lookup. A tree that would take more memory than its
/// budget is refused as soon as the parts built reach that.
class TreeBuilder
{
public:
    TreeBuilder(Properties& root, ReadBudget& budget)
        : m_root(root)
        , m_budget(budget)
    {
    }

    const std::string& refusal() const { return m_refusal; }

    bool null() { return value({Event::Kind::Null, {}, {}}); }
    bool boolean(bool flag) { return value({Event::Kind::Flag, flag ? "1" : "0", {}}); }
    bool number_integer(Json::number_integer_t number) { return value({Event::Kind::Number, Json(number).dump(), {}}); }
    bool number_unsigned(Json::number_unsigned_t number)
    {
        return value({Event::Kind::Number, Json(number).dump(), number});
    }
    bool number_float(Json::number_float_t number, const Json::string_t&)
    {
        return value({Event::Kind::Number, Json(number).dump(), {}});
    }
    // Copied rather than taken from the parser, whose texts keep the room they grew by: a tree's
    // texts take no more than they need, as the budget counts them.
    bool string(Json::string_t& text) { return value({Event::Kind::Text, text, {}}); }
    bool binary(Json::binary_t&) { return refuse("it holds binary data"); }
    bool start_object(std::size_t) { return value({Event::Kind::Object, {}, {}}); }
    bool start_array(std::size_t) { return value({Event::Kind::Array, {}, {}}); }
    bool key(Json::string_t& name)
    {
        m_frames.back().key = std::move(name);
        return true;
    }
    bool end_object() { return end(); }
    bool end_array() { return end(); }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        // The text was checked whole before: only memory running out in the parser comes here.
        return refuse(error.what());
    }

private:
    enum class Kind
    {
        Tree,        ///< an object that is a tree; `key` the member being read
        Children,    ///< an array of sub-trees, named `name`
        Members,     ///< a member's array, a list or sub-trees by its first item
        List,        ///< a list of texts, the value or default of the parameter `name`
        Attributes,  ///< attributes of the tree, or of the parameter `name`
        Meta,        ///< "@meta"; `key` the parameter named
        MetaEntry,   ///< one parameter's "@meta"; `key` the part being read
        Ignored      ///< a value no part of the tree, skipped whole
    };
    struct Frame
    {
        Kind kind;
        Properties* tree = nullptr;
        std::string key;
        std::string name;
        /// Tree: its place below its parent; Children: the start of its items' places.
        std::string step;
        /// Tree: whether its place is its "@name", once read; Children: whether they get one.
        bool namedByItself = false;
        int depth = 0;
        /// Children: the sub-trees read; Ignored: the arrays and objects open within it.
        std::size_t count = 0;
        /// List and Attributes: whether they belong to a parameter's "@meta".
        bool ofMeta = false;
        Value value;
        std::vector<Attribute> attributes;
        PendingMeta meta;
        std::vector<PendingMeta> metas;
    };

    bool value(Event event)
    {
        if (m_frames.empty())
        {
            if (event.kind != Event::Kind::Object)
                return refuse("it holds no JSON object");
            return enterTree(m_root, {}, false, 0);
        }
        Frame& frame = m_frames.back();
        switch (frame.kind)
        {
            case Kind::Tree: return member(frame, std::move(event));
            case Kind::Children: return child(frame, event);
            case Kind::Members: return firstMember(frame, std::move(event));
            case Kind::List: return listItem(frame, event);
            case Kind::Attributes: return attribute(frame, event);
            case Kind::Meta: return metaEntry(frame, event);
            case Kind::MetaEntry: return metaPart(frame, std::move(event));
            case Kind::Ignored:
                if (event.kind == Event::Kind::Object || event.kind == Event::Kind::Array)
                    ++frame.count;
                return true;
        }
        return true;
    }

    bool end()
    {
        Frame& frame = m_frames.back();
        switch (frame.kind)
        {
            case Kind::Tree: return leaveTree(frame);
            case Kind::Members:
                // An empty array is an empty list.
                if (!startParam(*frame.tree, frame.name))
                    return false;
                frame.value.shape = Value::Shape::List;
                frame.tree->setParamValue(frame.name, std::move(frame.value));
                break;
            case Kind::List:
                frame.value.shape = Value::Shape::List;
                if (frame.ofMeta)
                    m_frames[m_frames.size() - 2].meta.defaultValue = std::move(frame.value);
                else
                    frame.tree->setParamValue(frame.name, std::move(frame.value));
                break;
            case Kind::Attributes:
                if (frame.ofMeta)
                    m_frames[m_frames.size() - 2].meta.attributes = std::move(frame.attributes);
                else
                    frame.tree->setAttributes(std::move(frame.attributes));
                break;
            case Kind::MetaEntry:
                m_frames[m_frames.size() - 3].metas.push_back(std::move(frame.meta));
                break;
            case Kind::Ignored:
                if (frame.count > 0)
                {
                    --frame.count;
                    return true;
                }
                break;
            case Kind::Children:
            case Kind::Meta: break;
        }
        m_frames.pop_back();
        return true;
    }

    Frame& push(Kind kind, Properties* tree, std::string name = {})
    {
        Frame& frame = m_frames.emplace_back();
        frame.kind = kind;
        frame.tree = tree;
        frame.name = std::move(name);
        return frame;
    }

    bool enterTree(Properties& tree, std::string step, bool namedByItself, int depth)
    {
        Frame& frame = push(Kind::Tree, &tree);
        frame.step = std::move(step);
        frame.namedByItself = namedByItself;
        frame.depth = depth;
        if (depth > 0 && !count(PropertiesMemory::subTree(tree.name().size())))
            return false;
        if (depth > PropertiesBinary::maxDepth)
            return refuse("sub-trees nest deeper than " + std::to_string(PropertiesBinary::maxDepth) + " levels");
        return true;
    }

    bool member(Frame& frame, Event event)
    {
        Properties& tree = *frame.tree;
        const std::string& key = frame.key;
        if (key.starts_with("@@"))
            return param(tree, key.substr(1), std::move(event));
        if (key == "@name")
        {
            if (event.kind != Event::Kind::Text)
                return refuse("\"@name\" is no text");
            // Its name, and the name's entry in the index of its tree's sub-trees.
            if (!count(2 * PropertiesMemory::text(event.text.size())))
                return false;
            tree.setName(std::move(event.text));
            return true;
        }
        if (key == "@attributes")
        {
            if (event.kind != Event::Kind::Object)
                return refuse("\"@attributes\" is no object of texts, numbers and flags");
            push(Kind::Attributes, &tree);
            return true;
        }
        if (key == "@children")
        {
            if (event.kind != Event::Kind::Array)
                return refuse("\"@children\" is no array of objects");
            return startChildren();
        }
        if (key == "@meta")
        {
            if (event.kind != Event::Kind::Object)
                return refuse("\"@meta\" is no object");
            push(Kind::Meta, &tree);
            return true;
        }
        if (event.kind == Event::Kind::Object)
            return enterTree(*tree.addSubProperties(key), pointerStep(key), false, frame.depth + 1);
        if (event.kind == Event::Kind::Array)
        {
            push(Kind::Members, &tree, key);
            return true;
        }
        return param(tree, key, std::move(event));
    }

    /// "@children": sub-trees of the name their own "@name" gives.
    bool startChildren()
    {
        const int depth = m_frames.back().depth;
        Frame& children = push(Kind::Children, m_frames.back().tree);
        children.key = "@children";
        children.step = "@children";
        children.namedByItself = true;
        children.depth = depth;
        return true;
    }

    bool child(Frame& frame, const Event& event)
    {
        if (event.kind != Event::Kind::Object)
            return refuse(frame.key == "@children" ? "\"@children\" is no array of objects"
                                                   : quotedName(frame.key) + " mixes objects with other items");
        const std::size_t index = frame.count++;
        return enterTree(*frame.tree->addSubProperties(frame.name), frame.step + "/" + std::to_string(index),
                         frame.namedByItself, frame.depth + 1);
    }

    /// A member's array: sub-trees when its first item is an object, else a list.
    bool firstMember(Frame& frame, Event event)
    {
        if (event.kind == Event::Kind::Object)
        {
            frame.kind = Kind::Children;
            frame.key = frame.name;
            frame.step = pointerStep(frame.name);
            frame.depth = m_frames[m_frames.size() - 2].depth;
            return child(frame, event);
        }
        if (!startParam(*frame.tree, frame.name))
            return false;
        frame.kind = Kind::List;
        return listItem(frame, event);
    }

    /// The same rule as container files: a "/" would address a sub-tree, and a name is given once.
    bool startParam(const Properties& tree, const std::string& name)
    {
        if (name.find('/') != std::string::npos)
            return refuse("the parameter name " + quotedName(name) + " holds a \"/\"");
        if (tree.hasParam(name))
            return refuse("the parameter " + quotedName(name) + " is given twice");
        return count(PropertiesMemory::parameter(name.size()));
    }

    bool param(Properties& tree, const std::string& name, Event event)
    {
        if (!startParam(tree, name))
            return false;
        if (event.kind == Event::Kind::Array)
        {
            push(Kind::List, &tree, name);
            return true;
        }
        Value parsed;
        if (!scalarValue(std::move(event), "", name, parsed))
            return false;
        tree.setParamValue(name, std::move(parsed));
        return true;
    }

    /// A value other than a list. Messages name the value as `role` (before the quoted name, such
    /// as "the \"default\" of ") and `name`.
    bool scalarValue(Event event, std::string_view role, std::string_view name, Value& value)
    {
        if (event.kind == Event::Kind::Null)
            return true;
        if (!event.scalar())
            return refuse(std::string(role) + quotedName(name) + " is no text, number, flag or list of them");
        value.shape = Value::Shape::Text;
        value.text = std::move(event.text);
        return count(PropertiesMemory::text(value.text.size()));
    }

    bool listItem(Frame& frame, const Event& event)
    {
        if (!event.scalar())
            return refuse(std::string(frame.ofMeta ? "the \"default\" of " : "") + quotedName(frame.name) +
                          " holds an item that is no text, number or flag");
        if ((frame.value.items.empty() && !count(PropertiesMemory::list())) ||
            !count(PropertiesMemory::listItem(event.text.size())))
            return false;
        frame.value.items.push_back(event.text);
        return true;
    }

    bool attribute(Frame& frame, const Event& event)
    {
        if (!event.scalar())
            return refuse((frame.ofMeta ? "the \"attributes\" of " + quotedName(frame.name) : "\"@attributes\"") +
                          " is no object of texts, numbers and flags");
        if (!count(PropertiesMemory::attribute(frame.key.size(), event.text.size())))
            return false;
        frame.attributes.push_back({frame.key, event.text});
        return true;
    }

    bool metaEntry(Frame& frame, const Event& event)
    {
        if (event.kind != Event::Kind::Object)
            return refuse("\"@meta\" of " + quotedName(frame.key) + " is no object");
        Frame& entry = push(Kind::MetaEntry, frame.tree);
        entry.meta.name = m_frames[m_frames.size() - 2].key;
        // Held until its tree is read: a "@meta" may name one parameter millions of times.
        return count(PropertiesMemory::element(sizeof(PendingMeta)) +
                     PropertiesMemory::text(entry.meta.name.size()));
    }

    bool metaPart(Frame& frame, Event event)
    {
        const std::string& name = frame.meta.name;
        if (frame.key == "default")
        {
            if (!count(PropertiesMemory::defaultValue()))
                return false;
            if (event.kind == Event::Kind::Array)
            {
                Frame& list = push(Kind::List, frame.tree, name);
                list.ofMeta = true;
                return true;
            }
            Value defaultValue;
            if (!scalarValue(std::move(event), "the \"default\" of ", name, defaultValue))
                return false;
            frame.meta.defaultValue = std::move(defaultValue);
            return true;
        }
        if (frame.key == "type")
        {
            if (event.kind != Event::Kind::Number || !event.whole ||
                *event.whole > std::numeric_limits<std::uint32_t>::max())
                return refuse("the \"type\" of " + quotedName(name) + " is no whole number from 0 to 4294967295");
            frame.meta.type = PropertiesDetail::ParamType(*event.whole);
            return true;
        }
        if (frame.key == "attributes")
        {
            if (event.kind != Event::Kind::Object)
                return refuse("the \"attributes\" of " + quotedName(name) + " is no object of texts, numbers and flags");
            Frame& attributes = push(Kind::Attributes, frame.tree, name);
            attributes.ofMeta = true;
            return true;
        }
        if (event.kind == Event::Kind::Object || event.kind == Event::Kind::Array)
            push(Kind::Ignored, frame.tree);
        return true;
    }

    bool leaveTree(Frame& frame)
    {
        Properties& tree = *frame.tree;
        for (PendingMeta& meta : frame.metas)
        {
            // Checked for "/" first: hasParam() would look the name up in the sub-trees.
            if (meta.name.find('/') != std::string::npos || !tree.hasParam(meta.name))
                return refuse("\"@meta\" names " + quotedName(meta.name) + ", which is no parameter of its tree");
            if (meta.defaultValue)
                tree.setParamDefault(meta.name, std::move(*meta.defaultValue));
            if (meta.type)
                tree.setParamType(meta.name, *meta.type);
            if (meta.attributes)
                tree.setParamAttributes(meta.name, std::move(*meta.attributes));
        }
        m_frames.pop_back();
        return true;
    }

    bool count(std::size_t bytes)
    {
        if (m_budget.take(bytes))
            return true;
        return refuse(m_budget.refusal());
    }

    /// The reason, with the place of the sub-tree that holds it as a JSON pointer, where each
    /// sub-tree named by its "@name" is named so.
    bool refuse(std::string reason)
    {
        std::string pointer;
        for (const Frame& frame : m_frames)
            if (frame.kind == Kind::Tree && frame.depth > 0)
                pointer += "/" + (frame.namedByItself && !frame.tree->name().empty() ? pointerStep(frame.tree->name())
                                                                                      : frame.step);
        m_refusal = pointer.empty() ? std::move(reason) : reason + " (in " + pointer + ")";
        return false;
    }

    Properties& m_root;
    ReadBudget& m_budget;
    std::vector<Frame> m_frames;
    std::string m_refusal;
};
}    // namespace

Utils::Expected<Properties, std::string> readJSON(std::string_view text, ReadBudget& budget)
{
    if (std::optional<std::string> refusal = JsonReader::check(text))
        return std::move(*refusal);
    budget.addText(text.size());
    Properties tree;
    TreeBuilder builder(tree, budget);
    if (!Json::sax_parse(text.begin(), text.end(), &builder))
        return builder.refusal();
    return tree;
}

Utils::Expected<Properties, std::string> readJSON(std::string_view text)
{
    ReadBudget budget;
    return readJSON(text, budget);
}
}    // namespace Revududu::PropertiesIO
