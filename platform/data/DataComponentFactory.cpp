#include "platform/data/DataComponentFactory.h"

#include "platform/core/HostJournal.h"

namespace Revududu
{
DataComponentFactory& DataComponentFactory::get()
{
    static DataComponentFactory factory;
    return factory;
}

void DataComponentFactory::registerComponent(const std::string& id, Creator creator)
{
    HostJournal::record("DataComponent", id);
    m_creators.file(id, std::move(creator));
}

std::unique_ptr<DataComponentBase> DataComponentFactory::create(const std::string& id) const
{
    Creator creator = m_creators.find(id);
    return creator ? creator() : nullptr;
}

std::vector<std::string> DataComponentFactory::ids() const
{
    return m_creators.ids();
}
}    // namespace Revududu
