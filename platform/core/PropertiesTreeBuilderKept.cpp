// What the tree builder passes over of members given more than once, and what it keeps as JSON
// of members that a schema does not read.
#include "platform/core/JsonString.h"
#include "platform/core/PropertiesTreeBuilder.h"

#include <fmt/format.h>

namespace Revududu::PropertiesIO::detail
{
using JsonReader::textBytesHeldApart;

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
    place = kept.size();
    kept.push_back({name, {}});
    return count(TreeMemory::keptMember + textBytesHeldApart(name.size()));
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
    if (!event.container())
        return deliver(keeper, owner, std::move(name), slot, event.json(), item);
    Frame& kept = push(Kind::Kept, item);
    // Its place, for a refusal within it: an item by its name, else where it stands.
    if (keeper != Keeper::Item || !name.empty())
        step = (keeper == Keeper::MetaEntry ? "@meta/" : "") + pointerStep(name);
    kept.step = std::move(step);
    kept.keeper = keeper;
    kept.owner = owner;
    kept.key = std::move(name);
    kept.slot = slot;
    kept.text.open(event.kind == Event::Kind::Object ? '{' : '[');
    // An item's sub-tree and the parameter holding its text, counted where it stands.
    const std::size_t itemBytes = keeper == Keeper::Item ? TreeMemory::subTree + textBytesHeldApart(kept.key.size()) +
                                                               TreeMemory::parameter
                                                         : 0;
    return count(2 + itemBytes);
}

bool TreeBuilder::keptEvent(Frame& frame, const Event& event)
{
    const std::size_t before = frame.text.size();
    if (event.container())
        frame.text.open(event.kind == Event::Kind::Object ? '{' : '[');
    else
        frame.text.scalar(event.json());
    // Twice over, for the room the text grows by.
    return count(2 * (frame.text.size() - before));
}

bool TreeBuilder::keptKey(Frame& frame, const std::string& name)
{
    const std::size_t before = frame.text.size();
    std::string quoted;
    static_cast<void>(JsonString::append(quoted, name));
    frame.text.key(quoted);
    return count(2 * (frame.text.size() - before));
}

bool TreeBuilder::keptEnd(Frame& frame)
{
    frame.text.close();
    if (!count(2))
        return false;
    if (!frame.text.complete())
        return true;
    const Keeper keeper = frame.keeper;
    const std::size_t owner = frame.owner;
    std::string name = std::move(frame.key);
    const std::optional<std::size_t> slot = frame.slot;
    Properties* item = frame.tree;
    std::string json = frame.text.take();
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
    const std::size_t bytes = textBytesHeldApart(json.size());
    std::vector<KeptJson::Member>& kept = keeper == Keeper::Member ? m_frames[owner].kept : m_frames[owner].keptMeta;
    if (slot && *slot < kept.size())
    {
        kept[*slot].value = std::move(json);
        return count(bytes);
    }
    kept.push_back({std::move(name), std::move(json)});
    return count(bytes + TreeMemory::keptMember + textBytesHeldApart(kept.back().name.size()));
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
        std::size_t bytes = 0;
        for (const KeptJson::Member& member : *kept)
            bytes += member.name.size() + member.value.size() + 2 * sizeof(std::uint32_t);
        if (!count(TreeMemory::parameter + bytes + 2 * JsonReader::allocatorOverhead))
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
