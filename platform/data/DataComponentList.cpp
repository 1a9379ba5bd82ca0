#include "platform/data/DataComponentList.h"

#include "platform/core/Properties.h"
#include "platform/data/DataComponentFactory.h"
#include "platform/data/UnrestoredDataComponents.h"

#include <string>

namespace Revududu
{
DataComponentList::~DataComponentList() = default;

DataComponentBase* DataComponentList::findMatch(const DataComponentBase& component) const
{
    // Components defined in a scripting language share one C++ type; their id tells them apart.
    const bool scripted = std::string_view(typeid(component).name()).find("PyDataComponent") != std::string_view::npos;
    for (const auto& c : m_components)
    {
        const DataComponentBase& held = *c;
        if (scripted ? held.id() == component.id() : typeid(held) == typeid(component))
            return c.get();
    }
    return nullptr;
}

void DataComponentList::append(std::unique_ptr<DataComponentBase> component)
{
    if (auto* withParent = dynamic_cast<DataComponentWithParentInterface*>(component.get()))
        withParent->setParent(m_parent);
    m_components.push_back(std::move(component));
    signalChanged.emitSignal();
}

void DataComponentList::assign(const DataComponentList& other)
{
    if (&other == this)
        return;
    m_components.clear();
    for (const auto& c : other.m_components)
        append(c->clone());
}

void DataComponentList::configuration(Properties* properties) const
{
    if (!properties)
        return;
    for (const auto& c : m_components)
    {
        // What could not be restored is written back as the components it was.
        if (auto* unrestored = dynamic_cast<const UnrestoredDataComponents*>(c.get()))
            unrestored->configuration(properties);
        else
            c->configuration(properties->addSubProperties(c->id()));
    }
}

void DataComponentList::configure(const Properties* properties)
{
    if (!properties)
        return;
    // No component reads the tree's own parameters: they are kept with what is not restored.
    if (!properties->paramNames().empty() || !properties->attributes().empty())
        getOrCreate<UnrestoredDataComponents>().keepTreeParameters(*properties);
    for (const Properties* sub : properties->subPropertiesList())
    {
        DataComponentBase* target = nullptr;
        for (const auto& c : m_components)
            if (c->id() == sub->name())
                target = c.get();
        if (!target)
        {
            std::unique_ptr<DataComponentBase> created = DataComponentFactory::get().create(sub->name());
            if (!created)
            {
                getOrCreate<UnrestoredDataComponents>().add(sub->name(), *sub);
                continue;
            }
            target = created.get();
            append(std::move(created));
        }
        target->configure(sub);
    }
}
}    // namespace Revududu
