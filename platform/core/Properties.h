#pragma once

#include "platform/core/NamePositions.h"
#include "platform/core/PropertiesDetail.h"
#include "platform/core/TextList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Revududu
{
class Properties;

namespace PropertiesMemory
{
std::size_t ofParameters(const Properties& tree, const std::function<bool(const std::string& name)>& picked);
}

/// A tree of named parameters with text attributes and named sub-trees: the configuration of
/// every configurable object and the metadata written to files.
///
/// Values are kept as text and converted on typed reads:
/// - numbers are written in their shortest exact decimal form and read back unchanged; a text
///   that is not entirely a number fails a numeric read (param() returns false, the output is
///   untouched); integers must not have a fraction;
/// - flags are written as "1"/"0"; "1", "0", "true" and "false" (any case) read as flags;
/// - vectors and matrices are blank-separated numbers, matrices row by row, so the text
///   "1 0 0" reads as a 3-vector and as a std::vector<double> of three;
/// - lists of texts are kept as lists; a plain text read as a list splits at blanks;
/// - an empty std::optional is written as "no value", which reads back as an empty optional and
///   fails every non-optional read.
///
/// Parameters are listed in byte order of their names; sub-trees keep their insertion order,
/// and lookups by name give the first sub-tree of that name. A lookup by name costs the same
/// however many sub-trees a tree holds: a tree of more than a few keeps them by name as well
/// (subTreesVisited() counts what lookups look at). A tree kept whole as it was read,
/// to be written back as it came, lists its parameters in the order they were first set instead
/// (listParametersInOrderSet()). A parameter name containing "/" addresses a parameter of a
/// sub-tree ("Meshes/a/color"); writing creates the sub-trees.
class Properties
{
public:
    using Attribute = PropertiesDetail::Attribute;

    /// A stored value: no value, one text, or a list of texts.
    struct Value
    {
        enum class Shape : unsigned char
        {
            Empty,
            Text,
            List
        };
        Shape shape = Shape::Empty;
        std::string text;
        TextList items;

        bool operator==(const Value&) const = default;
    };

    Properties();
    explicit Properties(std::string name);
    Properties(const Properties& other);
    /// A sub-tree moved out of its tree stays there, empty and unnamed.
    Properties(Properties&& other) noexcept;
    Properties& operator=(const Properties& other);
    Properties& operator=(Properties&& other) noexcept;
    ~Properties();

    const std::string& name() const { return m_name; }
    void setName(std::string name);

    /// True and `out` set when the parameter exists and converts to T; false, `out` untouched,
    /// otherwise.
    template <class T>
    bool param(std::string_view name, T& out) const;
    template <class E>
        requires std::is_enum_v<E>
    bool param(std::string_view name, E& out) const
    {
        int value = 0;
        if (!param(name, value))
            return false;
        out = static_cast<E>(value);
        return true;
    }

    /// The typed read of param() applied to a text, as if a parameter held it.
    template <class T>
    static bool fromText(std::string_view text, T& out);
    /// The text setParam() stores for a number, flag, vector or matrix.
    template <class T>
    static std::string toText(const T& value);

    /// Creates or replaces a parameter's value (its default, type and attributes stay).
    template <class T>
    void setParam(std::string_view name, const T& value);
    /// Creates or replaces a parameter's value and its default.
    template <class T>
    void setParam(std::string_view name, const T& value, const T& defaultValue);
    template <class E>
        requires std::is_enum_v<E>
    void setParam(std::string_view name, const E& value)
    {
        setParam(name, static_cast<int>(value));
    }
    template <class E>
        requires std::is_enum_v<E>
    void setParam(std::string_view name, const E& value, const E& defaultValue)
    {
        setParam(name, static_cast<int>(value), static_cast<int>(defaultValue));
    }
    void setParam(std::string_view name, const char* value) { setParam(name, std::string(value)); }

    bool hasParam(std::string_view name) const;
    /// The stored value of a parameter, or null.
    const Value* paramValue(std::string_view name) const;
    const Value* paramDefault(std::string_view name) const;
    void setParamValue(std::string_view name, Value value);
    void setParamDefault(std::string_view name, Value value);
    /// Removes one parameter; false when there was none.
    bool removeParam(std::string_view name);
    /// The names of this tree's own parameters, in byte order (or in the order set).
    std::vector<std::string> paramNames() const;
    /// Calls `visit` with the name and stored value of each of this tree's own parameters, in
    /// byte order of the names (or in the order set); `visit` must not change the tree.
    void forEachParam(const std::function<void(const std::string& name, const Value& value)>& visit) const;
    /// Removes every parameter of this tree and keeps the sub-trees.
    void clearParamsOnly();
    /// Room for `count` parameters of this tree's own before the parameter list grows.
    void reserveParams(std::size_t count) { m_params.reserve(count); }

    void setParamType(std::string_view name, PropertiesDetail::ParamType type);
    /// The type code of a parameter; 0 when it has none or does not exist.
    PropertiesDetail::ParamType paramType(std::string_view name) const;
    void setParamAttributes(std::string_view name, std::vector<Attribute> attributes);
    std::vector<Attribute> paramAttributes(std::string_view name) const;
    /// One attribute of a parameter, or null.
    const std::string* paramAttribute(std::string_view name, std::string_view attribute) const;

    void setAttributes(std::vector<Attribute> attributes) { m_attributes = std::move(attributes); }
    const std::vector<Attribute>& attributes() const { return m_attributes; }

    /// The first sub-tree of that name, or null.
    const Properties* subProperties(std::string_view name) const;
    Properties* subProperties(std::string_view name, bool create = false);
    /// All sub-trees of that name, in order.
    std::vector<Properties*> subPropertiesAll(std::string_view name) const;
    /// Appends an empty sub-tree of that name.
    Properties* addSubProperties(std::string_view name);
    /// Appends a copy of a tree, renamed.
    Properties* addSubProperties(std::string_view name, const Properties& content);
    /// Removes and destroys one sub-tree; false when it is not a sub-tree of this tree.
    bool deleteSubProperty(Properties* subTree);
    /// Removes every sub-tree of that name.
    void removeSubProperties(std::string_view name);
    /// All sub-trees, in order.
    std::vector<Properties*> subPropertiesList() const;
    /// How many sub-trees the lookups by name (subProperties(), subPropertiesAll() and the
    /// paths of parameter names) have looked at on this thread so far: what a lookup costs,
    /// whatever the machine. A lookup in a tree of a few sub-trees looks at each in turn; one in
    /// a tree of more, only at those of the name sought.
    static std::uint64_t subTreesVisited();
    /// How many parameters the lookups and additions of parameters by name have compared with
    /// the name or moved to make room for it, and the listings of a tree's own (paramNames(),
    /// forEachParam(), copies) have visited, on this thread so far: setting or copying n
    /// parameters, in any order, looks at O(n log n) of them.
    static std::uint64_t parametersVisited();

    /// Copies the source's parameters (value, default, type, attributes) into this tree and
    /// merges its sub-trees into the sub-trees of the same name and rank, creating missing ones.
    /// A non-empty filter restricts the copy to the parameters it names, each looked up, and no
    /// sub-tree is copied then. The options are reserved and must be 0.
    void copyFrom(const Properties& source, int options = 0, const std::vector<std::string>& filter = {});

    /// A copy of the tree without its sub-trees: its name, attributes and parameters.
    Properties parametersOnly() const;

    /// From now on this tree and its sub-trees, and the sub-trees added to them later, list
    /// their parameters (paramNames(), forEachParam(), and so what a copy or a writer takes
    /// from them) in the order each was first set, as they came from a file, rather than by
    /// name. For trees kept unread and written back as they came; copies keep the order.
    void listParametersInOrderSet();

    bool empty() const { return m_params.empty() && m_subs.empty(); }
    /// The same name, attributes, parameters and sub-trees, whatever order the parameters were
    /// set in.
    bool operator==(const Properties& other) const;

private:
    // Walks the parameters as they lie, without ordering them or looking each up.
    friend std::size_t PropertiesMemory::ofParameters(const Properties& tree,
                                                      const std::function<bool(const std::string& name)>& picked);

    struct Param
    {
        Value value;
        std::unique_ptr<Value> defaultValue;
        PropertiesDetail::ParamType type = PropertiesDetail::NoType;
        std::vector<Attribute> attributes;

        Param() = default;
        Param(const Param& other);
        Param& operator=(const Param& other);
        Param(Param&&) noexcept = default;
        Param& operator=(Param&&) noexcept = default;
        bool operator==(const Param& other) const;
    };
    struct NamedParam
    {
        std::string name;
        Param param;
        /// When it was first set: its place in the order set.
        std::uint64_t order = 0;

        bool operator==(const NamedParam& other) const { return name == other.name && param == other.param; }
    };
    using ParamList = std::vector<NamedParam>;

    /// The sub-trees of each name of a tree of many, in the tree's order.
    struct SubTreeIndex;

    const Properties* resolveTree(std::string_view path) const;
    Properties* resolveOrCreateTree(std::string_view path);
    const Param* findParam(std::string_view name) const;
    Param& makeParam(std::string_view name);
    /// The place of a parameter of this tree in m_params, or none.
    std::uint32_t ownPosition(std::string_view leaf) const;
    /// The place of a parameter of this tree in a list sorted by name, or where it would go.
    ParamList::const_iterator lowerBound(std::string_view leaf) const;
    Param& ownParam(std::string_view leaf);
    /// Appends a parameter of a name the tree does not hold.
    Param& appendParam(std::string_view leaf);
    /// The own parameters sorted by the order they were set in, or by name.
    std::vector<const NamedParam*> listedInOrderSet() const;
    std::vector<const NamedParam*> listedByName() const;
    template <class Visit>
    void forEachListed(Visit&& visit) const;
    /// Appends a sub-tree, which this tree then owns.
    Properties* adopt(std::unique_ptr<Properties> subTree);
    /// Makes this tree the parent of its sub-trees from `first` on, after they moved in or
    /// moved up, and gives them their places.
    void adoptSubTrees(std::size_t first = 0) noexcept;
    /// Indexes the sub-trees by name when they are many, and drops the index when they are few.
    void indexSubTrees() noexcept;
    /// Applies a change to the index, if there is one; one that fails for memory drops it, as a
    /// tree finds its sub-trees without it too.
    template <class Change>
    void changeIndex(Change&& change) noexcept;
    /// After the sub-tree's name changed from `previous`.
    void subTreeRenamed(Properties& subTree, const std::string& previous) noexcept;

    std::string m_name;
    std::vector<Attribute> m_attributes;
    // Sorted by name: most trees hold a few dozen parameters, set in name order, and a style is
    // rebuilt for every object drawn, so one block beats a node per parameter on both building
    // and reading. A tree of more set out of order (a file's metadata written by another tool)
    // keeps them in the order set instead, found through m_paramIndex: inserting each in its
    // place would move all those after it.
    ParamList m_params;
    std::unique_ptr<NamePositions> m_paramIndex;
    std::vector<std::unique_ptr<Properties>> m_subs;
    // A collection's file holds a sub-tree per structure, tens of thousands, each looked up by
    // name: more than a few are looked up through the index, which renames keep up to date.
    std::unique_ptr<SubTreeIndex> m_subIndex;
    /// The tree that holds this one as a sub-tree, or null; not owned.
    Properties* m_parent = nullptr;
    std::uint64_t m_nextOrder = 0;
    bool m_listsInOrderSet = false;
    /// Its place among the sub-trees of m_parent: the index lists each name's in this order.
    std::uint32_t m_position = 0;
};
}    // namespace Revududu
