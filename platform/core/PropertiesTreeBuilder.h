#pragma once

#include "platform/core/JsonOutline.h"
#include "platform/core/JsonReader.h"
#include "platform/core/JsonValueText.h"
#include "platform/core/Properties.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/PropertiesKeptJson.h"
#include "platform/core/PropertiesMemory.h"
#include "platform/core/PropertiesReadBudget.h"
#include "platform/core/String.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Revududu::PropertiesIO::detail
{
/// A name as a message quotes it: a name of a million bytes shows its start, and a control
/// byte shows as \xHH, so that a name holding a line break still gives a one-line message.
std::string quotedName(std::string_view name);
/// A member name as a step of a JSON pointer, "~" and "/" escaped and, as in messages, shortened.
std::string pointerStep(std::string_view name);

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
    /// A number that is no whole number as the text gave it.
    std::string literal;

    bool scalar() const { return kind == Kind::Text || kind == Kind::Number || kind == Kind::Flag; }
    bool container() const { return kind == Kind::Object || kind == Kind::Array; }
    /// A text, number, flag or null as JSON: a number as the text gave it.
    std::string json() const;
};

/// The "@meta" entry of a parameter, applied once its tree is read, when every parameter exists.
struct PendingMeta
{
    std::string name;
    std::optional<Properties::Value> defaultValue;
    std::optional<PropertiesDetail::ParamType> type;
    std::optional<std::vector<Properties::Attribute>> attributes;
};

/// Builds a tree from the parser's events as they come, and refuses, with the place and the
/// reason, whatever the writer would not write back as read: each refusal names the member that
/// holds it. The members of an object cost what they take whatever their order. Of a member
/// given more than once in its object (as the outline says beforehand) the last one is read, and
/// the others are passed over unread and named. Where a MemberSchema decides, what it keeps is
/// kept as JSON text, in the place the first one of its name was given. A tree that would take
/// more memory than its budget is refused as soon as the parts built reach that.
class TreeBuilder
{
public:
    using Json = nlohmann::json;

    TreeBuilder(Properties& root, ReadBudget& budget, const JsonOutline::Outline& outline, JsonReading& reading);

    const std::string& refusal() const { return m_refusal; }

    bool null() { return value({Event::Kind::Null, {}, {}, {}}); }
    bool boolean(bool flag) { return value({Event::Kind::Flag, flag ? "1" : "0", {}, {}}); }
    bool number_integer(Json::number_integer_t number)
    {
        return value({Event::Kind::Number, Json(number).dump(), {}, {}});
    }
    bool number_unsigned(Json::number_unsigned_t number)
    {
        return value({Event::Kind::Number, Json(number).dump(), number, {}});
    }
    bool number_float(Json::number_float_t number, const Json::string_t& literal)
    {
        return value({Event::Kind::Number, Json(number).dump(), {}, literal});
    }
    // Copied rather than taken from the parser, whose texts keep the room they grew by: a tree's
    // texts take no more than they need, as the budget counts them.
    bool string(Json::string_t& text) { return value({Event::Kind::Text, text, {}, {}}); }
    bool binary(Json::binary_t&) { return refuse("it holds binary data"); }
    bool start_object(std::size_t)
    {
        ++m_objects;
        return value({Event::Kind::Object, {}, {}, {}});
    }
    bool start_array(std::size_t) { return value({Event::Kind::Array, {}, {}, {}}); }
    bool key(Json::string_t& name);
    bool end_object() { return end(); }
    bool end_array() { return end(); }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        // The text was checked whole before: only memory running out in the parser comes here.
        return refuse(error.what());
    }

private:
    using Value = Properties::Value;
    using Attribute = Properties::Attribute;
    using Reading = MemberSchema::Reading;

    enum class Kind
    {
        Tree,        ///< an object that is a tree; `key` the member being read
        Children,    ///< an array of sub-trees, named `name`
        Members,     ///< a member's array, a list or sub-trees by its first item
        List,        ///< a list of texts, the value or default of the parameter `name`
        Attributes,  ///< attributes of the tree, or of the parameter `name`
        Meta,        ///< "@meta"; `key` the parameter named
        MetaEntry,   ///< one parameter's "@meta"; `key` the part being read
        Ignored,     ///< a value no part of the tree, skipped whole
        Kept         ///< a value kept as JSON, written as it is read
    };
    /// Where the JSON of a value kept goes: among the members of the tree of frame `owner`, the
    /// entries of its "@meta", or into the item of "@children" `item`.
    enum class Keeper
    {
        Member,
        MetaEntry,
        Item
    };
    struct Frame
    {
        Kind kind;
        Properties* tree = nullptr;
        std::string key;
        std::string name;
        /// Tree: its place below its parent; Children: the start of its items' places; Kept: its
        /// place in its object.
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
        /// Tree, Attributes, Meta and MetaEntry: the number of its object in the text.
        std::uint64_t object = 0;
        /// Tree: what decides its members, if anything does; Children and Meta: its tree's.
        const MemberSchema* schema = nullptr;
        /// Children, Meta and Kept: the frame of the tree they belong to.
        std::size_t owner = 0;
        /// The value of `key` is passed over for a later one of its name.
        bool skip = false;
        /// The place among those kept that the value of `key` fills, reserved by the first of its
        /// name; Kept: the place its value fills.
        std::optional<std::size_t> slot;
        /// Tree: its members kept, and the entries of its "@meta".
        std::vector<KeptJson::Member> kept;
        std::vector<KeptJson::Member> keptMeta;
        /// Kept: where it goes, and its text so far.
        Keeper keeper = Keeper::Member;
        JsonValueText text;
    };

    bool value(Event event);
    bool end();
    Frame& push(Kind kind, Properties* tree, std::string name = {});
    bool enterTree(Properties& tree, std::string step, bool namedByItself, int depth, const MemberSchema* schema);
    bool member(std::size_t at, Event event);
    bool startChildren(std::size_t owner);
    bool child(Frame& frame, const Event& event);
    bool firstMember(Frame& frame, Event event);
    bool startParam(Properties& tree, const std::string& name);
    bool param(Properties& tree, const std::string& name, Event event);
    bool scalarValue(Event event, std::string_view role, std::string_view name, Value& value);
    bool listItem(Frame& frame, const Event& event);
    bool attribute(Frame& frame, const Event& event);
    bool metaEntry(std::size_t at, const Event& event);
    bool metaPart(Frame& frame, Event event);
    bool leaveTree(Frame& frame);

    // Members given more than once, and members kept as JSON (PropertiesTreeBuilderKept.cpp).

    /// How the member of the tree of that frame is read.
    MemberSchema::Decision decide(const Frame& tree, const std::string& name, bool object) const;
    /// After the name of a member given more than once: passes its value over unless it is the
    /// last one, which the first one reserved a place for if it is kept.
    bool given(Frame& frame, std::size_t repeated);
    /// Reserves the place of a member kept, for its value to come.
    bool reserve(std::vector<KeptJson::Member>& kept, const std::string& name, std::optional<std::size_t>& place);
    /// Passes a value over unread.
    bool ignore(const Event& event);
    /// Keeps a value as JSON for the `keeper` of frame `owner` (`item`, at `step` of the
    /// "@children" it stands in, for Keeper::Item).
    bool keep(Keeper keeper, std::size_t owner, std::string name, std::optional<std::size_t> slot, const Event& event,
              Properties* item = nullptr, std::string step = {});
    /// Counts a piece of `bytes` about to be appended to the text of a value kept.
    bool countAppended(const Frame& frame, std::size_t bytes);
    bool keptEvent(Frame& frame, const Event& event);
    bool keptKey(Frame& frame, const std::string& name);
    bool keptEnd(Frame& frame);
    bool deliver(Keeper keeper, std::size_t owner, std::string name, std::optional<std::size_t> slot,
                 std::string json, Properties* item);
    /// Sets the kept members and "@meta" entries of a tree read.
    bool setKept(Frame& frame);
    /// Names a member passed over, with the line `named` makes while few are named.
    template <class Named>
    void passOver(Named&& named)
    {
        if (m_reading.passedOverCount++ < String::namedInLongLists)
            m_reading.passedOver.push_back(named());
    }
    /// " of \"@meta\"" and the like for a member of an object that is no tree, else "".
    std::string ofObject(const Frame& frame) const;
    /// " (in <place>)" of the innermost sub-tree, as a JSON pointer, or "" at the root.
    std::string place() const;

    bool count(std::size_t bytes);
    bool refuse(std::string reason);

    Properties& m_root;
    ReadBudget& m_budget;
    const JsonOutline::Outline& m_outline;
    JsonReading& m_reading;
    /// Per member given more than once: how many of it were given so far, and the place kept
    /// for its value.
    std::vector<std::uint32_t> m_seen;
    std::vector<std::optional<std::size_t>> m_slots;
    std::uint64_t m_objects = 0;
    std::vector<Frame> m_frames;
    std::string m_refusal;
};
}    // namespace Revududu::PropertiesIO::detail
