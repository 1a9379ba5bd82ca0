// What the tree builder passes over of members given more than once, and what it keeps as JSON
// of members that a schema does not read.
#include "platform/core/JsonString.h"
#include "platform/core/PropertiesTreeBuilder.h"

#include <fmt/format.h>

namespace Revududu::PropertiesIO::detail
{
namespace
{
/// A member kept in its level's list until the level is read: its entry, with the room the list
/// keeps to grow, and its name; its value is counted as it is built.
std::size_t keptMember(std::size_t nameLength)
{
    return PropertiesMemory::element(sizeof(KeptJson::Member)) + PropertiesMemory::text(nameLength);
}
}    // namespace

MemberSchema::Decision TreeBuilder::decide(const Frame& tree, const std::string& name, bool object) const
{
    if (!tree.schema)
        return {Reading::Read, nullptr};
    const MemberSchema::Decision decision = tree.schema->member(name, object);
    // A reader finds the first group of a name: a later one is read by nobody.
    if (object && decision.reading != Reading::Kept && tree.tree->subProperties(name))
        return {Reading::Kept, nullptr};
    return decision;
}

bool TreeBuilder::given(Frame& frame, std::size_t repeated)
{
    const JsonOutline::Repeated& member = m_outline.repeatedAt(repeated);
    const std::uint32_t seen = ++m_seen[repeated];
    if (seen >= member.times)
    {
        frame.slot = m_slots[repeated];
        return true;
    }
    frame.skip = true;
    if (seen > 1)
        return true;
    passOver([&] {
        return fmt::format("member {}{}{} is given {} times; the last one is read", quotedName(member.name),
                           ofObject(frame), place(), member.times);
    });
    // JSON readers give the last one the place of the first: so does what keeps it as it is.
    if (frame.kind == Kind::Tree && decide(frame, frame.key, member.lastIsObject).reading == Reading::Kept)
        return reserve(frame.kept, frame.key, m_slots[repeated]);
    if (frame.kind == Kind::Meta && frame.schema && frame.schema->member(frame.key, false).reading == Reading::Kept)
        return reserve(m_frames[frame.owner].keptMeta, frame.key, m_slots[repeated]);
    return true;
}

bool TreeBuilder::reserve(std::vector<KeptJson::Member>& kept, const std::string& name,
                          std::optional<std::size_t>& place)
{
    if (!count(keptMember(name.size())))
        return false;
    place = kept.size();
    kept.push_back({name, {}});
    return true;
}

bool TreeBuilder::ignore(const Event& event)
{
    if (event.container())
        push(Kind::Ignored, nullptr);
    return true;
}

bool TreeBuilder::keep(Keeper keeper, std::size_t owner, std::string name, std::optional<std::size_t> slot,
                       const Event& event, Properties* item, std::string step)
{
    // An item's sub-tree and the parameter holding its text, counted where it stands.
    const std::size_t itemBytes =
        keeper == Keeper::Item
            ? PropertiesMemory::subTree(name.size()) + PropertiesMemory::parameter(KeptJson::itemName.size())
            : 0;
    if (!event.container())
    {
        std::string json = event.json();
        // Held at its size.
        if (!count(itemBytes + PropertiesMemory::text(json.size())))
            return false;
        json.shrink_to_fit();
        return deliver(keeper, owner, std::move(name), slot, std::move(json), item);
    }
    Frame& kept = push(Kind::Kept, item);
    // Its place, for a refusal within it, or of it: an item by its name, else where it stands.
    if (keeper != Keeper::Item || !name.empty())
        step = (keeper == Keeper::MetaEntry ? "@meta/" : "") + pointerStep(name);
    kept.step = std::move(step);
    kept.keeper = keeper;
    kept.owner = owner;
    kept.key = std::move(name);
    kept.slot = slot;
    if (!count(itemBytes + PropertiesMemory::appended(0, 1)))
        return false;
    kept.text.open(event.kind == Event::Kind::Object ? '{' : '[');
    return true;
}

// Each piece is counted before it is appended, with the comma that may go before it.
bool TreeBuilder::countAppended(const Frame& frame, std::size_t bytes)
{
    return count(PropertiesMemory::appended(frame.text.size(), bytes));
}

bool TreeBuilder::keptEvent(Frame& frame, const Event& event)
{
    if (event.container())
    {
        if (!countAppended(frame, 2))
            return false;
        frame.text.open(event.kind == Event::Kind::Object ? '{' : '[');
        return true;
    }
    const std::string json = event.json();
    if (!countAppended(frame, json.size() + 1))
        return false;
    frame.text.scalar(json);
    return true;
}

bool TreeBuilder::keptKey(Frame& frame, const std::string& name)
{
    std::string quoted;
    static_cast<void>(JsonString::append(quoted, name));
    // With its colon.
    if (!countAppended(frame, quoted.size() + 2))
        return false;
    frame.text.key(quoted);
    return true;
}

bool TreeBuilder::keptEnd(Frame& frame)
{
    if (!countAppended(frame, 1))
        return false;
    frame.text.close();
    if (!frame.text.complete())
        return true;
    const Keeper keeper = frame.keeper;
    const std::size_t owner = frame.owner;
    std::string name = std::move(frame.key);
    const std::optional<std::size_t> slot = frame.slot;
    Properties* item = frame.tree;
    std::string json = frame.text.take();
    // Held as long as the tree: without the room it grew by, which its count covered.
    json.shrink_to_fit();
    m_frames.pop_back();
    return deliver(keeper, owner, std::move(name), slot, std::move(json), item);
}

bool TreeBuilder::deliver(Keeper keeper, std::size_t owner, std::string name, std::optional<std::size_t> slot,
                          std::string json, Properties* item)
{
    if (keeper == Keeper::Item)
    {
        item->setParamValue(KeptJson::itemName, Value{Value::Shape::Text, std::move(json), {}});
        item->setParamType(KeptJson::itemName, PropertiesDetail::KeptJson);
        return true;
    }
    // Its text was counted as it was built.
    std::vector<KeptJson::Member>& kept = keeper == Keeper::Member ? m_frames[owner].kept : m_frames[owner].keptMeta;
    if (slot && *slot < kept.size())
    {
        kept[*slot].value = std::move(json);
        return true;
    }
    if (!count(keptMember(name.size())))
        return false;
    kept.push_back({std::move(name), std::move(json)});
    return true;
}

bool TreeBuilder::setKept(Frame& frame)
{
    for (auto [kept, marker] : {std::pair(&frame.kept, KeptJson::membersName),
                                std::pair(&frame.keptMeta, KeptJson::metaName)})
    {
        // A place reserved for a value that was read after all stays empty.
        std::erase_if(*kept, [](const KeptJson::Member& member) { return member.value.empty(); });
        if (kept->empty())
            continue;
        // A list made at its size, of a name and a text a member, beside the members until they go.
        std::size_t bytes = 0;
        for (const KeptJson::Member& member : *kept)
            bytes += member.name.size() + member.value.size();
        if (!count(PropertiesMemory::parameter(marker.size()) + PropertiesMemory::listAtSize(2 * kept->size(), bytes)))
            return false;
        KeptJson::setMembers(*frame.tree, marker, *kept);
        *kept = {};
    }
    return true;
}

std::string TreeBuilder::ofObject(const Frame& frame) const
{
    switch (frame.kind)
    {
        case Kind::Attributes:
            return frame.ofMeta ? " of the \"attributes\" of " + quotedName(frame.name) : " of \"@attributes\"";
        case Kind::Meta: return " of \"@meta\"";
        case Kind::MetaEntry: return " of the \"@meta\" of " + quotedName(frame.meta.name);
        default: return {};
    }
}

std::string TreeBuilder::place() const
{
    std::string pointer;
    for (const Frame& frame : m_frames)
        if (frame.kind == Kind::Tree && frame.depth > 0)
            pointer += "/" + (frame.namedByItself && !frame.tree->name().empty() ? pointerStep(frame.tree->name())
                                                                                  : frame.step);
        else if (frame.kind == Kind::Kept)
        {
            pointer += "/" + frame.step;
            break;
        }
    return pointer.empty() ? std::string() : " (in " + pointer + ")";
}
}    // namespace Revududu::PropertiesIO::detail
