#include "platform/core/JsonOutline.h"

#include "platform/core/JsonReader.h"
#include "platform/core/PropertiesMemory.h"

#include <algorithm>
#include <tuple>

namespace Revududu::JsonOutline
{
using Json = nlohmann::json;

/// Gathers every member of the text with its object and place, and the "@name" members of the
/// items of "@children" arrays, counting what they hold against the bytes available; sorted once
/// the text is read, equal names of one object lie side by side.
class Scanner
{
public:
    Scanner(bool itemNames, std::size_t bytesAvailable)
        : m_itemNames(itemNames)
        , m_available(bytesAvailable)
    {
    }

    bool null() { return value(false, nullptr); }
    bool boolean(bool) { return value(false, nullptr); }
    bool number_integer(Json::number_integer_t) { return value(false, nullptr); }
    bool number_unsigned(Json::number_unsigned_t) { return value(false, nullptr); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return value(false, nullptr); }
    bool string(Json::string_t& text) { return value(false, &text); }
    bool binary(Json::binary_t&) { return value(false, nullptr); }
    bool start_object(std::size_t)
    {
        if (!value(true, nullptr) || !enter())
            return false;
        const bool item = !m_open.empty() && !m_open.back().object && m_open.back().children;
        m_open.push_back({true, item, false, m_objects++, {}});
        return true;
    }
    bool start_array(std::size_t)
    {
        if (!value(false, nullptr) || !enter())
            return false;
        const bool children = !m_open.empty() && m_open.back().object && m_open.back().key == "@children";
        m_open.push_back({false, false, children, 0, {}});
        return true;
    }
    bool end_object() { return leave(); }
    bool end_array() { return leave(); }
    bool key(Json::string_t& name)
    {
        Open& object = m_open.back();
        object.key = name;
        // Copied rather than taken from the parser, whose texts keep the room they grew by.
        if (!count(PropertiesMemory::element(sizeof(Member)) + PropertiesMemory::text(name.size())))
            return false;
        m_members.push_back({object.id, std::uint32_t(m_members.size()), false, name});
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        m_refusal = JsonReader::parseRefusal(error.what());
        return false;
    }

    /// Why the text is refused: no JSON, nesting too deep, or, when empty, too large an outline.
    const std::string& refusal() const { return m_refusal; }

    Outline finish()
    {
        Outline outline;
        outline.m_bytesWhileFound = m_bytes;
        const auto byObjectAndName = [](const Member& a, const Member& b) {
            return std::tie(a.object, a.name, a.order) < std::tie(b.object, b.name, b.order);
        };
        std::sort(m_members.begin(), m_members.end(), byObjectAndName);
        const auto sameAsNext = [this](std::size_t i) {
            return i + 1 < m_members.size() && m_members[i + 1].object == m_members[i].object &&
                   m_members[i + 1].name == m_members[i].name;
        };
        std::size_t repeated = 0;
        for (std::size_t i = 0; i < m_members.size(); ++i)
            repeated += sameAsNext(i) && (i == 0 || !sameAsNext(i - 1));
        outline.m_repeated.reserve(repeated);
        for (std::size_t first = 0; first < m_members.size();)
        {
            std::size_t last = first;
            while (sameAsNext(last))
                ++last;
            if (last > first)
                outline.m_repeated.push_back({m_members[first].object, std::move(m_members[first].name),
                                              std::uint32_t(last - first + 1), m_members[last].isObject});
            first = last + 1;
        }
        m_members = {};
        // The last "@name" of each item decides; one that is no text names it nothing.
        std::stable_sort(m_names.begin(), m_names.end(),
                         [](const NameGiven& a, const NameGiven& b) { return a.object < b.object; });
        outline.m_itemNames.reserve(m_names.size());
        for (std::size_t i = 0; i < m_names.size(); ++i)
            if ((i + 1 == m_names.size() || m_names[i + 1].object != m_names[i].object) && m_names[i].name)
                outline.m_itemNames.emplace_back(m_names[i].object, std::move(*m_names[i].name));
        return outline;
    }

private:
    struct Open
    {
        bool object;
        /// An object that is an item of a "@children" array.
        bool item;
        /// An array that is the value of a "@children" member.
        bool children;
        std::uint64_t id;
        /// The member being read.
        std::string key;
    };
    struct Member
    {
        std::uint64_t object;
        std::uint32_t order;
        bool isObject;
        std::string name;
    };
    // Once the members are read, their list keeps at most twice their number, and the entries of
    // the outline, made at their size, at most half of it: within what element() counts of them.
    static_assert(sizeof(Repeated) <= sizeof(Member));
    struct NameGiven
    {
        std::uint64_t object;
        std::optional<std::string> name;
    };

    bool value(bool isObject, const std::string* text)
    {
        if (m_open.empty() || !m_open.back().object)
            return true;
        const Open& object = m_open.back();
        m_members.back().isObject = isObject;
        if (!m_itemNames || !object.item || object.key != "@name")
            return true;
        // Its entry with the room its list keeps to grow, the room sorting them takes beside, and
        // its entry in the outline, made at its size.
        if (!count(PropertiesMemory::element(sizeof(NameGiven)) + sizeof(NameGiven) +
                   sizeof(std::pair<std::uint64_t, std::string>) + (text ? PropertiesMemory::text(text->size()) : 0)))
            return false;
        m_names.push_back({object.id, text ? std::optional<std::string>(*text) : std::nullopt});
        return true;
    }
    bool enter()
    {
        if (m_open.size() < std::size_t(JsonReader::maximumNesting))
            return true;
        m_refusal = JsonReader::nestingRefusal(JsonReader::maximumNesting);
        return false;
    }
    bool leave()
    {
        m_open.pop_back();
        return true;
    }
    bool count(std::size_t bytes)
    {
        m_bytes += bytes;
        return m_bytes <= m_available;
    }

    bool m_itemNames;
    std::size_t m_available;
    std::size_t m_bytes = 0;
    std::string m_refusal;
    std::uint64_t m_objects = 0;
    std::vector<Open> m_open;
    std::vector<Member> m_members;
    std::vector<NameGiven> m_names;
};

std::optional<std::size_t> Outline::repeated(std::uint64_t object, std::string_view name) const
{
    const auto before = [name](const Repeated& r, std::uint64_t sought) {
        return r.object < sought || (r.object == sought && std::string_view(r.name) < name);
    };
    const auto found = std::lower_bound(m_repeated.begin(), m_repeated.end(), object, before);
    if (found == m_repeated.end() || found->object != object || found->name != name)
        return std::nullopt;
    return std::size_t(found - m_repeated.begin());
}

const std::string* Outline::itemName(std::uint64_t object) const
{
    const auto found = std::lower_bound(m_itemNames.begin(), m_itemNames.end(), object,
                                        [](const auto& named, std::uint64_t sought) { return named.first < sought; });
    return found == m_itemNames.end() || found->first != object ? nullptr : &found->second;
}

std::size_t Outline::bytes() const
{
    using PropertiesMemory::block;
    std::size_t bytes = block(m_repeated.capacity() * sizeof(Repeated)) +
                        block(m_itemNames.capacity() * sizeof(m_itemNames[0]));
    for (const Repeated& r : m_repeated)
        bytes += PropertiesMemory::text(r.name.size());
    for (const auto& [object, name] : m_itemNames)
        bytes += PropertiesMemory::text(name.size());
    return bytes;
}

Utils::Expected<Outline, std::string> outline(std::string_view text, bool itemNames, std::size_t bytesAvailable)
{
    Scanner scanner(itemNames, bytesAvailable);
    if (!Json::sax_parse(text.begin(), text.end(), &scanner))
        return scanner.refusal();
    return scanner.finish();
}
}    // namespace Revududu::JsonOutline
