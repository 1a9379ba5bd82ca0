#include "platform/data/DataModel.h"

namespace Revududu
{
DataModel::~DataModel() = default;

void DataModel::addLink(std::unique_ptr<DataLink> link)
{
    if (link)
        m_links.push_back(std::move(link));
}

bool DataModel::removeLink(DataLink* link)
{
    auto it = std::find_if(m_links.begin(), m_links.end(), [link](const auto& owned) { return owned.get() == link; });
    if (it == m_links.end())
        return false;
    m_links.erase(it);
    return true;
}

std::vector<DataLink*> DataModel::links() const
{
    std::vector<DataLink*> result;
    result.reserve(m_links.size());
    for (const auto& link : m_links)
        result.push_back(link.get());
    return result;
}
}    // namespace Revududu
