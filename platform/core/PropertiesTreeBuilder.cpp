// The tree builder's reading of the parts of a tree: sub-trees, parameters, lists, attributes and
// "@meta".
#include "platform/core/PropertiesBinary.h"
#include "platform/core/PropertiesTreeBuilder.h"

#include <fmt/format.h>

#include <limits>

namespace Revududu::PropertiesIO::detail
{

TreeBuilder::TreeBuilder(Properties& root, ReadBudget& budget, const JsonOutline::Outline& outline,
                         JsonReading& reading)
    : m_root(root)
    , m_budget(budget)
    , m_outline(outline)
    , m_reading(reading)
    , m_seen(outline.repeatedCount(), 0)
    , m_slots(outline.repeatedCount())
{
}

bool TreeBuilder::value(Event event)
{
    if (m_frames.empty())
    {
        if (event.kind != Event::Kind::Object)
            return refuse("it holds no JSON object");
        return enterTree(m_root, {}, false, 0, m_reading.schema);
    }
    Frame& frame = m_frames.back();
    if (frame.skip)
    {
        frame.skip = false;
        return ignore(event);
    }
    switch (frame.kind)
    {
        case Kind::Tree: return member(m_frames.size() - 1, std::move(event));
        case Kind::Children: return child(frame, event);
        case Kind::Members: return firstMember(frame, std::move(event));
        case Kind::List: return listItem(frame, event);
        case Kind::Attributes: return attribute(frame, event);
        case Kind::Meta: return metaEntry(m_frames.size() - 1, event);
        case Kind::MetaEntry: return metaPart(frame, std::move(event));
        case Kind::Kept: return keptEvent(frame, event);
        case Kind::Ignored:
            if (event.container())
                ++frame.count;
            return true;
    }
    return true;
}

bool TreeBuilder::key(Json::string_t& name)
{
    Frame& frame = m_frames.back();
    if (frame.kind == Kind::Kept)
        return keptKey(frame, name);
    if (frame.kind == Kind::Ignored)
        return true;
    frame.key = std::move(name);
    frame.slot.reset();
    if (const std::optional<std::size_t> repeated = m_outline.repeated(frame.object, frame.key))
        given(frame, *repeated);
    return true;
}

bool TreeBuilder::end()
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
        case Kind::Kept: return keptEnd(frame);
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

TreeBuilder::Frame& TreeBuilder::push(Kind kind, Properties* tree, std::string name)
{
    Frame& frame = m_frames.emplace_back();
    frame.kind = kind;
    frame.tree = tree;
    frame.name = std::move(name);
    frame.object = m_objects - 1;
    return frame;
}

bool TreeBuilder::enterTree(Properties& tree, std::string step, bool namedByItself, int depth,
                            const MemberSchema* schema)
{
    Frame& frame = push(Kind::Tree, &tree);
    frame.step = std::move(step);
    frame.namedByItself = namedByItself;
    frame.depth = depth;
    frame.schema = schema;
    if (depth > 0 && !count(PropertiesMemory::subTree(tree.name().size())))
        return false;
    if (depth > PropertiesBinary::maxDepth)
        return refuse("sub-trees nest deeper than " + std::to_string(PropertiesBinary::maxDepth) + " levels");
    return true;
}

bool TreeBuilder::member(std::size_t at, Event event)
{
    Frame& frame = m_frames[at];
    Properties& tree = *frame.tree;
    const std::string& key = frame.key;
    const MemberSchema::Decision decision = decide(frame, key, event.kind == Event::Kind::Object);
    if (decision.reading == Reading::Kept)
        return keep(Keeper::Member, at, key, frame.slot, event);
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
        return startChildren(at);
    }
    if (key == "@meta")
    {
        if (event.kind != Event::Kind::Object)
            return refuse("\"@meta\" is no object");
        const MemberSchema* schema = frame.schema;
        Frame& meta = push(Kind::Meta, &tree);
        meta.schema = schema;
        meta.owner = at;
        return true;
    }
    if (event.kind == Event::Kind::Object)
        return enterTree(*tree.addSubProperties(key), pointerStep(key), false, frame.depth + 1,
                         decision.reading == Reading::Walked ? decision.inner : nullptr);
    if (event.kind == Event::Kind::Array)
    {
        push(Kind::Members, &tree, key);
        return true;
    }
    return param(tree, key, std::move(event));
}

/// "@children": sub-trees of the name their own "@name" gives.
bool TreeBuilder::startChildren(std::size_t owner)
{
    const Frame& tree = m_frames[owner];
    const int depth = tree.depth;
    const MemberSchema* schema = tree.schema;
    Frame& children = push(Kind::Children, tree.tree);
    children.key = "@children";
    children.step = "@children";
    children.namedByItself = true;
    children.depth = depth;
    children.schema = schema;
    children.owner = owner;
    return true;
}

bool TreeBuilder::child(Frame& frame, const Event& event)
{
    if (event.kind != Event::Kind::Object)
        return refuse(frame.key == "@children" ? "\"@children\" is no array of objects"
                                               : quotedName(frame.key) + " mixes objects with other items");
    const std::size_t index = frame.count++;
    std::string step = frame.step + "/" + std::to_string(index);
    if (!frame.schema)
        return enterTree(*frame.tree->addSubProperties(frame.name), std::move(step), frame.namedByItself,
                         frame.depth + 1, nullptr);
    // Its name decides how it is read, wherever its "@name" stands among its members.
    const std::string* named = m_outline.itemName(m_objects - 1);
    const std::string name = named ? *named : std::string();
    const MemberSchema::Decision decision = decide(m_frames[frame.owner], name, true);
    Properties* item = frame.tree->addSubProperties(name);
    if (decision.reading == Reading::Kept)
        return keep(Keeper::Item, frame.owner, name, std::nullopt, event, item, std::move(step));
    return enterTree(*item, std::move(step), frame.namedByItself, frame.depth + 1,
                     decision.reading == Reading::Walked ? decision.inner : nullptr);
}

/// A member's array: sub-trees when its first item is an object, else a list.
bool TreeBuilder::firstMember(Frame& frame, Event event)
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

/// The same rule as container files: a "/" would address a sub-tree. A name is given once in
/// its object, but "@a" and "@@a" both name the parameter "@a": the last one is read.
bool TreeBuilder::startParam(Properties& tree, const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return refuse("the parameter name " + quotedName(name) + " holds a \"/\"");
    if (tree.hasParam(name))
    {
        passOver([&] {
            return fmt::format("members {} and {}{} both name the parameter {}; the last one given is read",
                               quotedName(name), quotedName("@" + name), place(), quotedName(name));
        });
        return true;
    }
    return count(PropertiesMemory::parameter(name.size()));
}

bool TreeBuilder::param(Properties& tree, const std::string& name, Event event)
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
bool TreeBuilder::scalarValue(Event event, std::string_view role, std::string_view name, Value& value)
{
    if (event.kind == Event::Kind::Null)
        return true;
    if (!event.scalar())
        return refuse(std::string(role) + quotedName(name) + " is no text, number, flag or list of them");
    if (!count(PropertiesMemory::text(event.text.size())))
        return false;
    value.shape = Value::Shape::Text;
    value.text = std::move(event.text);
    return true;
}

bool TreeBuilder::listItem(Frame& frame, const Event& event)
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

bool TreeBuilder::attribute(Frame& frame, const Event& event)
{
    if (!event.scalar())
        return refuse((frame.ofMeta ? "the \"attributes\" of " + quotedName(frame.name) : "\"@attributes\"") +
                      " is no object of texts, numbers and flags");
    if (!count(PropertiesMemory::attribute(frame.key.size(), event.text.size())))
        return false;
    frame.attributes.push_back({frame.key, event.text});
    return true;
}

bool TreeBuilder::metaEntry(std::size_t at, const Event& event)
{
    Frame& frame = m_frames[at];
    // An entry for a parameter that nobody reads is kept with it.
    if (frame.schema && frame.schema->member(frame.key, false).reading == Reading::Kept)
        return keep(Keeper::MetaEntry, frame.owner, frame.key, frame.slot, event);
    if (event.kind != Event::Kind::Object)
        return refuse("\"@meta\" of " + quotedName(frame.key) + " is no object");
    // Held until its tree is read: a "@meta" may name millions of parameters that its tree lacks.
    if (!count(PropertiesMemory::element(sizeof(PendingMeta)) + PropertiesMemory::text(frame.key.size())))
        return false;
    std::string name = frame.key;
    Frame& entry = push(Kind::MetaEntry, frame.tree);
    entry.meta.name = std::move(name);
    return true;
}

bool TreeBuilder::metaPart(Frame& frame, Event event)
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
        // Only a reader keeping JSON gives that code: a parameter of a file given it would have its
        // text written as JSON.
        if (*event.whole == PropertiesDetail::KeptJson)
            return refuse("the \"type\" of " + quotedName(name) + " is " + event.text +
                          ", the code of JSON kept as it was read, which no file gives");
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
    return ignore(event);
}

bool TreeBuilder::leaveTree(Frame& frame)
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
    if (!setKept(frame))
        return false;
    m_frames.pop_back();
    return true;
}

bool TreeBuilder::count(std::size_t bytes)
{
    if (m_budget.take(bytes))
        return true;
    return refuse(m_budget.refusal());
}

/// The reason, with the place of the sub-tree that holds it as a JSON pointer, where each
/// sub-tree named by its "@name" is named so.
bool TreeBuilder::refuse(std::string reason)
{
    m_refusal = reason + place();
    return false;
}
}    // namespace Revududu::PropertiesIO::detail
