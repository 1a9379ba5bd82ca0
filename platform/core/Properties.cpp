/*
 * Keeps a tree of named parameters and sub-trees and finds either by name or by slash-separated
 * path. Writes go through makeParam(), which creates the sub-trees on the way, and reads through
 * findParam(), which creates none. A tree's parameters are sorted by name while m_paramIndex is
 * null; once it exists they lie in the order they were added and are found through it. Sub-trees
 * carry a back pointer and their place in the parent, so a rename can correct the parent's name
 * index. That index only speeds lookups up: it may be dropped when memory runs out, and searches
 * then go through the list.
 */
#include "platform/core/Properties.h"

#include "platform/core/KeyedHash.h"

#include <algorithm>
#include <map>
#include <new>
#include <utility>

namespace Revududu
{
namespace
{
/// From how many sub-trees a tree keeps them by name, and from how many parameters a tree
/// finds them through an index once they come out of order: below, looking at each, or moving
/// them, costs less than hashing the name.
constexpr std::size_t indexedFrom = 16;

// Counted per thread, so lookups on different threads need no lock and do not mix their counts.
thread_local std::uint64_t subTreesVisitedOnThread = 0;
thread_local std::uint64_t parametersVisitedOnThread = 0;

/// Splits "a/b/c" into the sub-tree path "a/b" and the leaf "c".
std::pair<std::string_view, std::string_view> splitPath(std::string_view name)
{
    // Most names are plain: a forward search is vectorised, a backward one goes byte by byte.
    if (name.find('/') == std::string_view::npos)
        return {{}, name};
    // "Meshes/a/color" gives the path "Meshes/a" and the leaf "color"; "/x" gives an empty path,
    // which resolves to the tree itself.
    const std::size_t slash = name.rfind('/');
    return {name.substr(0, slash), name.substr(slash + 1)};
}
}    // namespace

// Lists the sub-trees under each name, without owning them. Each list is ordered by m_position and
// is never left empty, so its front is the first sub-tree of that name.
struct Properties::SubTreeIndex
{
    using List = std::vector<Properties*>;

    /// Where the sub-tree at that place goes in a list of sub-trees in the tree's order.
    static List::iterator placeIn(List& list, std::size_t position)
    {
        // A binary search, which holds only while the m_position values in the list ascend.
        return std::ranges::lower_bound(list, position, {}, [](const Properties* tree) { return tree->m_position; });
    }

    /// Takes the sub-tree out of the list of its name.
    void remove(const std::string& name, const Properties& subTree)
    {
        // The caller passes the name the sub-tree is filed under, which after a rename is no
        // longer its current one.
        const auto named = byName.find(name);
        if (named == byName.end())
            return;
        // The place found may belong to another sub-tree, so the pointer is compared before
        // anything is erased.
        if (const auto at = placeIn(named->second, subTree.m_position); at != named->second.end() && *at == &subTree)
            named->second.erase(at);
        // An empty list must go, because subProperties() takes the front of whatever list it
        // finds.
        if (named->second.empty())
            byName.erase(named);
    }

    KeyedMap<std::string, List> byName;
};

// The default is held by a unique_ptr, so it is cloned: the two parameters never share one.
Properties::Param::Param(const Param& other)
    : value(other.value)
    , defaultValue(other.defaultValue ? std::make_unique<Value>(*other.defaultValue) : nullptr)
    , type(other.type)
    , attributes(other.attributes)
{
}

// Copies into a temporary and then moves it in, so a copy that throws leaves this parameter as it
// was.
Properties::Param& Properties::Param::operator=(const Param& other)
{
    if (this != &other)
        *this = Param(other);
    return *this;
}

bool Properties::Param::operator==(const Param& other) const
{
    // Two absent defaults are equal, one absent and one present differ, and two present ones are
    // compared by content rather than by address.
    bool sameDefault = bool(defaultValue) == bool(other.defaultValue) &&
                       (!defaultValue || *defaultValue == *other.defaultValue);
    return value == other.value && sameDefault && type == other.type && attributes == other.attributes;
}

Properties::Properties() = default;

Properties::Properties(std::string name)
    : m_name(std::move(name))
{
}

// The copy belongs to no parent, even when the original is a sub-tree; its own sub-trees are
// copied recursively.
Properties::Properties(const Properties& other)
    : Properties(other.parametersOnly())
{
    m_subs.reserve(other.m_subs.size());
    for (const auto& sub : other.m_subs)
        m_subs.push_back(std::make_unique<Properties>(*sub));
    // The index holds pointers to sub-trees, so the copy builds its own rather than taking over
    // the other tree's.
    adoptSubTrees();
    indexSubTrees();
}

// The parent and the place are not taken over: the new tree stands alone, while the old one stays
// where it was in its parent.
Properties::Properties(Properties&& other) noexcept
    : m_name(std::move(other.m_name))
    , m_attributes(std::move(other.m_attributes))
    , m_params(std::move(other.m_params))
    , m_paramIndex(std::move(other.m_paramIndex))
    , m_subs(std::move(other.m_subs))
    , m_subIndex(std::move(other.m_subIndex))
    , m_nextOrder(other.m_nextOrder)
    , m_listsInOrderSet(other.m_listsInOrderSet)
{
    // The sub-trees keep their addresses, so the index moved along still fits, but their parent
    // pointers still lead to the old tree.
    adoptSubTrees();
    if (other.m_parent)
    {
        // A moved-from string has an unspecified value, so it is cleared before the parent files
        // the emptied tree under its new, empty name. The old name is now in this tree's m_name.
        other.m_name.clear();
        other.m_parent->subTreeRenamed(other, m_name);
    }
}

Properties& Properties::operator=(const Properties& other)
{
    // Copies first and then moves, so the source may be a sub-tree of this tree and a failed copy
    // changes nothing.
    if (this != &other)
        *this = Properties(other);
    return *this;
}

Properties& Properties::operator=(Properties&& other) noexcept
{
    if (this == &other)
        return *this;
    // Taken out first: `other` may lie within this tree, whose sub-trees the assignment destroys.
    Properties taken(std::move(other));
    // The previous name is kept because the parent's index still files this tree under it. This
    // tree's own parent and place stay untouched by the assignment.
    std::string previous = std::exchange(m_name, std::move(taken.m_name));
    m_attributes = std::move(taken.m_attributes);
    m_params = std::move(taken.m_params);
    m_paramIndex = std::move(taken.m_paramIndex);
    // Destroys the former sub-trees, possibly `other` among them; from here on only `taken` may be
    // read.
    m_subs = std::move(taken.m_subs);
    m_subIndex = std::move(taken.m_subIndex);
    m_nextOrder = taken.m_nextOrder;
    m_listsInOrderSet = taken.m_listsInOrderSet;
    adoptSubTrees();
    if (m_parent && previous != m_name)
        m_parent->subTreeRenamed(*this, previous);
    return *this;
}

// Defined here because the unique_ptr to SubTreeIndex needs the complete type to destroy it, and
// the header only declares it.
Properties::~Properties() = default;

// The name changes first and the parent is told afterwards: subTreeRenamed() reads the new name
// from the sub-tree and gets the old one as an argument.
void Properties::setName(std::string name)
{
    std::string previous = std::exchange(m_name, std::move(name));
    if (m_parent && previous != m_name)
        m_parent->subTreeRenamed(*this, previous);
}

std::uint64_t Properties::subTreesVisited()
{
    return subTreesVisitedOnThread;
}

std::uint64_t Properties::parametersVisited()
{
    return parametersVisitedOnThread;
}

// After the sub-tree at place 2 of five is erased, a call with first = 2 renumbers those at 3 and
// 4 to 2 and 3.
void Properties::adoptSubTrees(std::size_t first) noexcept
{
    for (std::size_t position = first; position < m_subs.size(); ++position)
    {
        m_subs[position]->m_parent = this;
        m_subs[position]->m_position = std::uint32_t(position);
    }
}

void Properties::indexSubTrees() noexcept
{
    // The old index goes first, so that if building fails the tree is left with none rather than
    // with a stale one.
    m_subIndex.reset();
    if (m_subs.size() < indexedFrom)
        return;
    try
    {
        // Filled as a local and moved in only when whole, so a half-built index is never searched.
        auto index = std::make_unique<SubTreeIndex>();
        index->byName.reserve(m_subs.size());
        // Walking m_subs in order leaves each name's list sorted by place, as placeIn() requires.
        for (const auto& sub : m_subs)
            index->byName[sub->m_name].push_back(sub.get());
        m_subIndex = std::move(index);
    }
    catch (const std::bad_alloc&)
    {
    }
}

// Changes go through here so that adding, renaming or deleting a sub-tree does not fail because of
// the index.
template <class Change>
void Properties::changeIndex(Change&& change) noexcept
{
    if (!m_subIndex)
        return;
    try
    {
        change(*m_subIndex);
    }
    catch (const std::bad_alloc&)
    {
        // The change may have been half made, so the index cannot be kept; lookups then scan
        // m_subs.
        m_subIndex.reset();
    }
}

// Expects the new name to be set already. The sub-tree is inserted by place, not appended: if the
// new name already has sub-trees at places 2 and 7, one renamed at place 5 goes between them.
void Properties::subTreeRenamed(Properties& subTree, const std::string& previous) noexcept
{
    changeIndex([&](SubTreeIndex& index) {
        index.remove(previous, subTree);
        SubTreeIndex::List& named = index.byName[subTree.m_name];
        named.insert(SubTreeIndex::placeIn(named, subTree.m_position), &subTree);
    });
}

// An empty path gives this tree, and a missing part ends the walk with null. Empty parts count as
// names: "a//b" looks for a sub-tree with an empty name inside "a".
const Properties* Properties::resolveTree(std::string_view path) const
{
    const Properties* tree = this;
    for (std::size_t start = 0; tree && start < path.size();)
    {
        // Without a further slash, find() gives npos, which is cut to the path's length; the start
        // then passes the end and the loop stops.
        std::size_t slash = std::min(path.find('/', start), path.size());
        tree = tree->subProperties(path.substr(start, slash - start));
        start = slash + 1;
    }
    return tree;
}

// Follows the same steps as resolveTree() but creates each missing part, so it never returns null.
Properties* Properties::resolveOrCreateTree(std::string_view path)
{
    Properties* tree = this;
    for (std::size_t start = 0; start < path.size();)
    {
        std::size_t slash = std::min(path.find('/', start), path.size());
        tree = tree->subProperties(path.substr(start, slash - start), true);
        start = slash + 1;
    }
    return tree;
}

// Valid only while there is no m_paramIndex, as the binary search needs the parameters sorted by
// name.
Properties::ParamList::const_iterator Properties::lowerBound(std::string_view leaf) const
{
    return std::lower_bound(m_params.begin(), m_params.end(), leaf, [](const NamedParam& p, std::string_view name) {
        ++parametersVisitedOnThread;
        return std::string_view(p.name) < name;
    });
}

std::uint32_t Properties::ownPosition(std::string_view leaf) const
{
    // Once the index exists the parameters may be out of name order, so it has to be asked first.
    // It works with positions and reads the names through the callback.
    if (m_paramIndex)
        return m_paramIndex->find(
            leaf, [this](std::uint32_t position) -> std::string_view { return m_params[position].name; },
            parametersVisitedOnThread);
    const auto it = lowerBound(leaf);
    return it == m_params.end() || it->name != leaf ? NamePositions::none : std::uint32_t(it - m_params.begin());
}

// The pointer leads into m_params, so adding or removing a parameter of that tree can invalidate
// it.
const Properties::Param* Properties::findParam(std::string_view name) const
{
    auto [path, leaf] = splitPath(name);
    const Properties* tree = resolveTree(path);
    if (!tree)
        return nullptr;
    const std::uint32_t position = tree->ownPosition(leaf);
    return position == NamePositions::none ? nullptr : &tree->m_params[position].param;
}

// Without an index, the caller must make sure that the name sorts after the last one, or the list
// would no longer be sorted.
Properties::Param& Properties::appendParam(std::string_view leaf)
{
    // Built in place of a value-initialised one, which would clear all its bytes first.
    NamedParam added;
    added.name = leaf;
    // Numbers keep rising and are not reused after a removal, so a parameter removed and set again
    // counts as newly set.
    added.order = m_nextOrder++;
    // The parameter must be in the list before the index learns of it, since the callback reads
    // its name from there.
    Param& param = m_params.emplace_back(std::move(added)).param;
    if (m_paramIndex)
        m_paramIndex->addLast(m_params.size(),
                              [this](std::uint32_t position) -> std::string_view { return m_params[position].name; });
    return param;
}

// Finds or creates a parameter of this tree. With "a" and "c" held, "d" is appended and "b" is
// inserted before "c", moving one. If 16 or more are held, the first new name out of order builds
// the index, and from then on new names are appended.
Properties::Param& Properties::ownParam(std::string_view leaf)
{
    // Trees are mostly written in name order (styles, files): those names go at the end.
    if (!m_paramIndex && (m_params.empty() || std::string_view(m_params.back().name) < leaf))
        return appendParam(leaf);
    if (const std::uint32_t position = ownPosition(leaf); position != NamePositions::none)
        return m_params[position].param;
    if (m_paramIndex)
        return appendParam(leaf);
    if (m_params.size() < indexedFrom)
    {
        // lowerBound() returns a const iterator; its offset from the start gives the mutable one,
        // and the parameters from there on are those moved.
        const auto it = m_params.begin() + (lowerBound(leaf) - m_params.cbegin());
        parametersVisitedOnThread += std::uint64_t(m_params.end() - it);
        return m_params.insert(it, NamedParam{std::string(leaf), Param{}, m_nextOrder++})->param;
    }
    // The index is built over the parameters already held, still sorted at this point;
    // appendParam() then adds the new one to both.
    m_paramIndex = std::make_unique<NamePositions>();
    m_paramIndex->rebuild(m_params.size(),
                          [this](std::uint32_t position) -> std::string_view { return m_params[position].name; });
    return appendParam(leaf);
}

Properties::Param& Properties::makeParam(std::string_view name)
{
    auto [path, leaf] = splitPath(name);
    return resolveOrCreateTree(path)->ownParam(leaf);
}

bool Properties::hasParam(std::string_view name) const
{
    return findParam(name) != nullptr;
}

const Properties::Value* Properties::paramValue(std::string_view name) const
{
    const Param* p = findParam(name);
    return p ? &p->value : nullptr;
}

// Null both when the parameter does not exist and when it has no default.
const Properties::Value* Properties::paramDefault(std::string_view name) const
{
    const Param* p = findParam(name);
    return p ? p->defaultValue.get() : nullptr;
}

void Properties::setParamValue(std::string_view name, Value value)
{
    makeParam(name).value = std::move(value);
}

// A parameter created here has a default but an empty value until one is set.
void Properties::setParamDefault(std::string_view name, Value value)
{
    makeParam(name).defaultValue = std::make_unique<Value>(std::move(value));
}

bool Properties::removeParam(std::string_view name)
{
    auto [path, leaf] = splitPath(name);
    // resolveTree() is used rather than resolveOrCreateTree(), so that removing a parameter from a
    // missing path does not create the path.
    auto* tree = const_cast<Properties*>(resolveTree(path));
    if (!tree)
        return false;
    const std::uint32_t position = tree->ownPosition(leaf);
    if (position == NamePositions::none)
        return false;
    // Erasing keeps the order of the rest but moves the later ones down by one, so positions held
    // by the index are wrong until it is rebuilt.
    tree->m_params.erase(tree->m_params.begin() + position);
    if (tree->m_paramIndex)
        tree->m_paramIndex->rebuild(tree->m_params.size(), [tree](std::uint32_t at) -> std::string_view {
            return tree->m_params[at].name;
        });
    return true;
}

// Sorts pointers and leaves the parameters in place; they are valid only until the list changes.
std::vector<const Properties::NamedParam*> Properties::listedInOrderSet() const
{
    std::vector<const NamedParam*> listed;
    listed.reserve(m_params.size());
    for (const NamedParam& p : m_params)
        listed.push_back(&p);
    std::ranges::sort(listed, {}, &NamedParam::order);
    return listed;
}

std::vector<const Properties::NamedParam*> Properties::listedByName() const
{
    std::vector<const NamedParam*> listed;
    listed.reserve(m_params.size());
    for (const NamedParam& p : m_params)
        listed.push_back(&p);
    // Without an index the parameters already lie in name order, so the sort is skipped.
    if (m_paramIndex)
        std::ranges::sort(listed, {}, &NamedParam::name);
    return listed;
}

// Visits the parameters in place when their stored order is the one wanted, and through a sorted
// list of pointers otherwise.
template <class Visit>
void Properties::forEachListed(Visit&& visit) const
{
    parametersVisitedOnThread += m_params.size();
    if (!m_listsInOrderSet && !m_paramIndex)
        for (const NamedParam& p : m_params)
            visit(p);
    else
        for (const NamedParam* p : m_listsInOrderSet ? listedInOrderSet() : listedByName())
            visit(*p);
}

std::vector<std::string> Properties::paramNames() const
{
    std::vector<std::string> names;
    names.reserve(m_params.size());
    forEachListed([&names](const NamedParam& p) { names.push_back(p.name); });
    return names;
}

void Properties::forEachParam(const std::function<void(const std::string&, const Value&)>& visit) const
{
    forEachListed([&visit](const NamedParam& p) { visit(p.name, p.param.value); });
}

// Dropping the index returns the tree to sorted storage, which an empty list satisfies. The order
// numbers go on from where they were.
void Properties::clearParamsOnly()
{
    m_params.clear();
    m_paramIndex.reset();
}

void Properties::setParamType(std::string_view name, PropertiesDetail::ParamType type)
{
    makeParam(name).type = type;
}

PropertiesDetail::ParamType Properties::paramType(std::string_view name) const
{
    const Param* p = findParam(name);
    return p ? p->type : PropertiesDetail::NoType;
}

void Properties::setParamAttributes(std::string_view name, std::vector<Attribute> attributes)
{
    makeParam(name).attributes = std::move(attributes);
}

std::vector<Properties::Attribute> Properties::paramAttributes(std::string_view name) const
{
    const Param* p = findParam(name);
    return p ? p->attributes : std::vector<Attribute>{};
}

// Gives the first attribute of that name; the pointer leads into the parameter and lasts no longer
// than its attributes do.
const std::string* Properties::paramAttribute(std::string_view name, std::string_view attribute) const
{
    const Param* p = findParam(name);
    if (!p)
        return nullptr;
    for (const Attribute& a : p->attributes)
        if (a.name == attribute)
            return &a.value;
    return nullptr;
}

const Properties* Properties::subProperties(std::string_view name) const
{
    if (m_subIndex)
    {
        const auto named = m_subIndex->byName.find(name);
        if (named == m_subIndex->byName.end())
            return nullptr;
        ++subTreesVisitedOnThread;
        return named->second.front();
    }
    // A match at the third sub-tree counts 2 + 1 = 3 visited; a miss among five counts all 5.
    const auto found = std::ranges::find_if(m_subs, [name](const auto& sub) { return sub->m_name == name; });
    subTreesVisitedOnThread += std::uint64_t(found - m_subs.begin()) + (found != m_subs.end() ? 1 : 0);
    return found == m_subs.end() ? nullptr : found->get();
}

Properties* Properties::subProperties(std::string_view name, bool create)
{
    // as_const picks the const overload; without it this call would choose this same function and
    // recurse without end.
    if (const Properties* found = std::as_const(*this).subProperties(name))
        return const_cast<Properties*>(found);
    return create ? addSubProperties(name) : nullptr;
}

// The list is a copy, so sub-trees added later do not appear in it; copyFrom() relies on that.
std::vector<Properties*> Properties::subPropertiesAll(std::string_view name) const
{
    if (m_subIndex)
    {
        const auto named = m_subIndex->byName.find(name);
        if (named == m_subIndex->byName.end())
            return {};
        subTreesVisitedOnThread += named->second.size();
        return named->second;
    }
    std::vector<Properties*> result;
    for (const auto& sub : m_subs)
        if (sub->m_name == name)
            result.push_back(sub.get());
    subTreesVisitedOnThread += m_subs.size();
    return result;
}

// The sub-tree must have its final name by now, as the index files it under that name. The
// returned pointer stays valid while m_subs grows, since the list holds pointers.
Properties* Properties::adopt(std::unique_ptr<Properties> subTree)
{
    subTree->m_parent = this;
    subTree->m_position = std::uint32_t(m_subs.size());
    Properties* added = m_subs.emplace_back(std::move(subTree)).get();
    // The 16th sub-tree triggers a full build. Beyond that only the new one is filed, at the end
    // of its name's list, because its place is the highest.
    if (m_subs.size() == indexedFrom)
        indexSubTrees();
    else
        changeIndex([added](SubTreeIndex& index) { index.byName[added->m_name].push_back(added); });
    return added;
}

Properties* Properties::addSubProperties(std::string_view name)
{
    auto subTree = std::make_unique<Properties>(std::string(name));
    subTree->m_listsInOrderSet = m_listsInOrderSet;
    return adopt(std::move(subTree));
}

// The copy is complete before it is adopted, so the content may be this tree itself or one of its
// sub-trees.
Properties* Properties::addSubProperties(std::string_view name, const Properties& content)
{
    auto subTree = std::make_unique<Properties>(content);
    // Set directly rather than through setName(), as the copy has no parent to tell yet.
    subTree->m_name = std::string(name);
    if (m_listsInOrderSet)
        subTree->listParametersInOrderSet();
    return adopt(std::move(subTree));
}

bool Properties::deleteSubProperty(Properties* subTree)
{
    auto it = std::find_if(m_subs.begin(), m_subs.end(), [&](const auto& s) { return s.get() == subTree; });
    if (it == m_subs.end())
        return false;
    // Must come before the erase, since the index needs the sub-tree's name and place while it
    // still exists.
    changeIndex([subTree](SubTreeIndex& index) { index.remove(subTree->m_name, *subTree); });
    const std::size_t position = std::size_t(it - m_subs.begin());
    m_subs.erase(it);
    // Those behind it move up by one; their order among themselves is unchanged, so the index
    // lists stay sorted.
    adoptSubTrees(position);
    return true;
}

void Properties::removeSubProperties(std::string_view name)
{
    std::erase_if(m_subs, [&](const auto& s) { return s->m_name == name; });
    adoptSubTrees();
    changeIndex([name](SubTreeIndex& index) {
        if (const auto named = index.byName.find(name); named != index.byName.end())
            index.byName.erase(named);
    });
}

std::vector<Properties*> Properties::subPropertiesList() const
{
    std::vector<Properties*> result;
    result.reserve(m_subs.size());
    for (const auto& sub : m_subs)
        result.push_back(sub.get());
    return result;
}

// Merges into this tree: parameters the source lacks stay, and those it has are replaced whole.
// The source's own name and attributes are not taken over, only those of its sub-trees.
void Properties::copyFrom(const Properties& source, int /*options*/, const std::vector<std::string>& filter)
{
    if (&source == this)
        return;
    if (!filter.empty())
    {
        // Each is looked up rather than sought among all of the source's: taking one parameter
        // out of a tree of thousands costs as little as reading it.
        std::vector<const NamedParam*> picked;
        // The filter names parameters of the source itself, not paths; names it does not hold are
        // passed over.
        for (const std::string& name : filter)
            if (const std::uint32_t position = source.ownPosition(name); position != NamePositions::none)
                picked.push_back(&source.m_params[position]);
        // Set in the order the source lists them, which a tree listing its own in that order keeps.
        if (source.m_listsInOrderSet)
            std::ranges::sort(picked, {}, &NamedParam::order);
        else
            std::ranges::sort(picked, {}, &NamedParam::name);
        for (const NamedParam* p : picked)
            ownParam(p->name) = p->param;
        return;
    }
    source.forEachListed([&](const NamedParam& p) { ownParam(p.name) = p.param; });
    // The k-th source sub-tree of a name merges into the k-th sub-tree of that name here. Those
    // of each name here are looked up once: a list of many objects is many sub-trees of one name.
    struct Targets
    {
        std::vector<Properties*> ofName;
        std::size_t rank = 0;
    };
    std::map<std::string, Targets, std::less<>> targetsByName;
    for (const auto& sub : source.m_subs)
    {
        // The targets are looked up at the first source sub-tree of a name, before any of that
        // name is added here, so the ranks count only those that were here already.
        const auto [named, first] = targetsByName.try_emplace(sub->m_name);
        Targets& targets = named->second;
        if (first)
            targets.ofName = subPropertiesAll(sub->m_name);
        // With three source sub-trees "a" and two here, ranks 0 and 1 merge into the existing ones
        // and rank 2 appends a third.
        const std::size_t k = targets.rank++;
        Properties* target = k < targets.ofName.size() ? targets.ofName[k] : addSubProperties(sub->m_name);
        // A source sub-tree without attributes leaves the target's as they are.
        if (!sub->m_attributes.empty())
            target->m_attributes = sub->m_attributes;
        target->copyFrom(*sub);
    }
}

Properties Properties::parametersOnly() const
{
    Properties copy(m_name);
    copy.m_attributes = m_attributes;
    copy.m_params = m_params;
    // The copied list has the same positions, so the index is copied instead of being rebuilt.
    if (m_paramIndex)
        copy.m_paramIndex = std::make_unique<NamePositions>(*m_paramIndex);
    // Carried over so that parameters added to the copy are numbered after those it already has.
    copy.m_nextOrder = m_nextOrder;
    copy.m_listsInOrderSet = m_listsInOrderSet;
    return copy;
}

// Only flags change: order numbers are recorded from the start, so the switch can come after
// parameters were set.
void Properties::listParametersInOrderSet()
{
    m_listsInOrderSet = true;
    for (const auto& sub : m_subs)
        sub->listParametersInOrderSet();
}

bool Properties::operator==(const Properties& other) const
{
    if (m_name != other.m_name || m_attributes != other.m_attributes || m_params.size() != other.m_params.size() ||
        m_subs.size() != other.m_subs.size())
        return false;
    // Listing both by name lets a sorted tree equal an indexed one; the comparison leaves out the
    // order numbers.
    if (!std::ranges::equal(listedByName(), other.listedByName(),
                            [](const NamedParam* a, const NamedParam* b) { return *a == *b; }))
        return false;
    // Sub-trees are compared place by place, so the same ones in another order make the trees
    // unequal.
    for (std::size_t i = 0; i < m_subs.size(); ++i)
        if (!(*m_subs[i] == *other.m_subs[i]))
            return false;
    return true;
}
}    // namespace Revududu
