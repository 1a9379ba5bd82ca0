/*
 * Carries components as named property trees without interpreting them. Entries come in through
 * configure() or add(), the enclosing tree's own data through keepTreeParameters(), and
 * configuration() writes both back. Copying and comparing cover both parts.
 */
#include "platform/data/UnrestoredDataComponents.h"

namespace Revududu
{
std::unique_ptr<DataComponentBase> UnrestoredDataComponents::clone() const
{
    auto copy = std::make_unique<UnrestoredDataComponents>();
    copy->m_entries = m_entries;
    copy->m_treeParameters = m_treeParameters;
    return copy;
}

bool UnrestoredDataComponents::assign(const DataComponentBase& other)
{
    const auto* unrestored = dynamic_cast<const UnrestoredDataComponents*>(&other);
    if (!unrestored)
        return false;
    // Self-assignment skips the copying but still reports success, as the type matches.
    if (unrestored != this)
    {
        m_entries = unrestored->m_entries;
        m_treeParameters = unrestored->m_treeParameters;
    }
    return true;
}

bool UnrestoredDataComponents::equals(const DataComponentBase& other) const
{
    const auto* unrestored = dynamic_cast<const UnrestoredDataComponents*>(&other);
    return unrestored && unrestored->m_entries == m_entries && unrestored->m_treeParameters == m_treeParameters;
}

void UnrestoredDataComponents::configuration(Properties* properties) const
{
    if (!properties)
        return;
    for (const Entry& entry : m_entries)
        properties->addSubProperties(entry.name, entry.properties);
    properties->copyFrom(m_treeParameters);
    // Without kept attributes the call is skipped, so no empty set is written to the target.
    if (!m_treeParameters.attributes().empty())
        properties->setAttributes(m_treeParameters.attributes());
}

void UnrestoredDataComponents::configure(const Properties* properties)
{
    if (!properties)
        return;
    // Only the entries are replaced; m_treeParameters stays as it was until keepTreeParameters()
    // is called.
    m_entries.clear();
    for (const Properties* sub : properties->subPropertiesList())
        add(sub->name(), *sub);
}

void UnrestoredDataComponents::add(std::string name, Properties properties)
{
    // The name is copied into the properties before it is moved into the entry, so both carry the
    // same id.
    properties.setName(name);
    properties.listParametersInOrderSet();
    m_entries.push_back({std::move(name), std::move(properties)});
}

void UnrestoredDataComponents::keepTreeParameters(const Properties& tree)
{
    m_treeParameters = tree.parametersOnly();
}

void UnrestoredDataComponents::erase(std::size_t index)
{
    // Erasing entry 1 of three turns entry 2 into entry 1, so a caller removing several by index
    // should go from the back.
    if (index < m_entries.size())
        m_entries.erase(m_entries.begin() + std::ptrdiff_t(index));
}
}    // namespace Revududu
