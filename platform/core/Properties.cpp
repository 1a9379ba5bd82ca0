#include "platform/core/Properties.h"

#include <algorithm>
#include <map>

namespace Revududu
{
namespace
{
/// Splits "a/b/c" into the sub-tree path "a/b" and the leaf "c".
std::pair<std::string_view, std::string_view> splitPath(std::string_view name)
{
    // Most names are plain: a forward search is vectorised, a backward one goes byte by byte.
    if (name.find('/') == std::string_view::npos)
        return {{}, name};
    const std::size_t slash = name.rfind('/');
    return {name.substr(0, slash), name.substr(slash + 1)};
}
}    // namespace

Properties::Param::Param(const Param& other)
    : value(other.value)
    , defaultValue(other.defaultValue ? std::make_unique<Value>(*other.defaultValue) : nullptr)
    , type(other.type)
    , attributes(other.attributes)
{
}

Properties::Param& Properties::Param::operator=(const Param& other)
{
    if (this != &other)
        *this = Param(other);
    return *this;
}

bool Properties::Param::operator==(const Param& other) const
{
    bool sameDefault = bool(defaultValue) == bool(other.defaultValue) &&
                       (!defaultValue || *defaultValue == *other.defaultValue);
    return value == other.value && sameDefault && type == other.type && attributes == other.attributes;
}

Properties::Properties(std::string name)
    : m_name(std::move(name))
{
}

Properties::Properties(const Properties& other)
    : Properties(other.parametersOnly())
{
    m_subs.reserve(other.m_subs.size());
    for (const auto& sub : other.m_subs)
        m_subs.push_back(std::make_unique<Properties>(*sub));
}

Properties& Properties::operator=(const Properties& other)
{
    if (this != &other)
        *this = Properties(other);
    return *this;
}

Properties::~Properties() = default;

const Properties* Properties::resolveTree(std::string_view path) const
{
    const Properties* tree = this;
    for (std::size_t start = 0; tree && start < path.size();)
    {
        std::size_t slash = std::min(path.find('/', start), path.size());
        tree = tree->subProperties(path.substr(start, slash - start));
        start = slash + 1;
    }
    return tree;
}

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

Properties::ParamList::const_iterator Properties::lowerBound(std::string_view leaf) const
{
    return std::lower_bound(m_params.begin(), m_params.end(), leaf,
                            [](const NamedParam& p, std::string_view name) { return std::string_view(p.name) < name; });
}

const Properties::Param* Properties::findParam(std::string_view name) const
{
    auto [path, leaf] = splitPath(name);
    const Properties* tree = resolveTree(path);
    if (!tree)
        return nullptr;
    auto it = tree->lowerBound(leaf);
    return it == tree->m_params.end() || it->name != leaf ? nullptr : &it->param;
}

Properties::Param& Properties::ownParam(std::string_view leaf)
{
    // Trees are mostly written in name order (styles, files): those names go at the end.
    if (m_params.empty() || std::string_view(m_params.back().name) < leaf)
    {
        // Built in place of a value-initialised one, which would clear all its bytes first.
        NamedParam added;
        added.name = leaf;
        added.order = m_nextOrder++;
        return m_params.emplace_back(std::move(added)).param;
    }
    auto it = m_params.begin() + (lowerBound(leaf) - m_params.cbegin());
    if (it->name != leaf)
        it = m_params.insert(it, NamedParam{std::string(leaf), Param{}, m_nextOrder++});
    return it->param;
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

const Properties::Value* Properties::paramDefault(std::string_view name) const
{
    const Param* p = findParam(name);
    return p ? p->defaultValue.get() : nullptr;
}

void Properties::setParamValue(std::string_view name, Value value)
{
    makeParam(name).value = std::move(value);
}

void Properties::setParamDefault(std::string_view name, Value value)
{
    makeParam(name).defaultValue = std::make_unique<Value>(std::move(value));
}

bool Properties::removeParam(std::string_view name)
{
    auto [path, leaf] = splitPath(name);
    auto* tree = const_cast<Properties*>(resolveTree(path));
    if (!tree)
        return false;
    auto it = tree->lowerBound(leaf);
    if (it == tree->m_params.end() || it->name != leaf)
        return false;
    tree->m_params.erase(it);
    return true;
}

std::vector<const Properties::NamedParam*> Properties::listedInOrderSet() const
{
    std::vector<const NamedParam*> listed;
    listed.reserve(m_params.size());
    for (const NamedParam& p : m_params)
        listed.push_back(&p);
    std::ranges::sort(listed, {}, &NamedParam::order);
    return listed;
}

template <class Visit>
void Properties::forEachListed(Visit&& visit) const
{
    // The parameters are held by name either way, for the lookups.
    if (!m_listsInOrderSet)
        for (const NamedParam& p : m_params)
            visit(p);
    else
        for (const NamedParam* p : listedInOrderSet())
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

void Properties::clearParamsOnly()
{
    m_params.clear();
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
    for (const auto& sub : m_subs)
        if (sub->m_name == name)
            return sub.get();
    return nullptr;
}

Properties* Properties::subProperties(std::string_view name, bool create)
{
    for (const auto& sub : m_subs)
        if (sub->m_name == name)
            return sub.get();
    return create ? addSubProperties(name) : nullptr;
}

std::vector<Properties*> Properties::subPropertiesAll(std::string_view name) const
{
    std::vector<Properties*> result;
    for (const auto& sub : m_subs)
        if (sub->m_name == name)
            result.push_back(sub.get());
    return result;
}

Properties* Properties::addSubProperties(std::string_view name)
{
    m_subs.push_back(std::make_unique<Properties>(std::string(name)));
    m_subs.back()->m_listsInOrderSet = m_listsInOrderSet;
    return m_subs.back().get();
}

Properties* Properties::addSubProperties(std::string_view name, const Properties& content)
{
    m_subs.push_back(std::make_unique<Properties>(content));
    m_subs.back()->m_name = std::string(name);
    if (m_listsInOrderSet)
        m_subs.back()->listParametersInOrderSet();
    return m_subs.back().get();
}

bool Properties::deleteSubProperty(Properties* subTree)
{
    auto it = std::find_if(m_subs.begin(), m_subs.end(), [&](const auto& s) { return s.get() == subTree; });
    if (it == m_subs.end())
        return false;
    m_subs.erase(it);
    return true;
}

void Properties::removeSubProperties(std::string_view name)
{
    std::erase_if(m_subs, [&](const auto& s) { return s->m_name == name; });
}

std::vector<Properties*> Properties::subPropertiesList() const
{
    std::vector<Properties*> result;
    result.reserve(m_subs.size());
    for (const auto& sub : m_subs)
        result.push_back(sub.get());
    return result;
}

void Properties::copyFrom(const Properties& source, int /*options*/, const std::vector<std::string>& filter)
{
    if (&source == this)
        return;
    source.forEachListed([&](const NamedParam& p) {
        if (filter.empty() || std::find(filter.begin(), filter.end(), p.name) != filter.end())
            ownParam(p.name) = p.param;
    });
    if (!filter.empty())
        return;
    // The k-th source sub-tree of a name merges into the k-th sub-tree of that name here.
    std::map<std::string, std::size_t, std::less<>> rank;
    for (const auto& sub : source.m_subs)
    {
        std::size_t k = rank[sub->m_name]++;
        std::vector<Properties*> targets = subPropertiesAll(sub->m_name);
        Properties* target = k < targets.size() ? targets[k] : addSubProperties(sub->m_name);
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
    copy.m_nextOrder = m_nextOrder;
    copy.m_listsInOrderSet = m_listsInOrderSet;
    return copy;
}

void Properties::listParametersInOrderSet()
{
    m_listsInOrderSet = true;
    for (const auto& sub : m_subs)
        sub->listParametersInOrderSet();
}

bool Properties::operator==(const Properties& other) const
{
    if (m_name != other.m_name || m_attributes != other.m_attributes || m_params != other.m_params ||
        m_subs.size() != other.m_subs.size())
        return false;
    for (std::size_t i = 0; i < m_subs.size(); ++i)
        if (!(*m_subs[i] == *other.m_subs[i]))
            return false;
    return true;
}
}    // namespace Revududu
