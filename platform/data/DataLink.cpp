#include "platform/data/DataLink.h"

#include <algorithm>

namespace Revududu
{
DataLink::DataLink(const DataList& data)
{
    for (Data* element : data)
        add(element);
}

bool DataLink::contains(const Data* data) const
{
    return indexOf(data) >= 0;
}

int DataLink::indexOf(const Data* data) const
{
    auto it = std::find(m_data.begin(), m_data.end(), data);
    return it == m_data.end() ? -1 : int(it - m_data.begin());
}

bool DataLink::add(Data* data)
{
    if (!data || contains(data))
        return false;
    m_data.push_back(data);
    data->signalDeleted.connect(this, [this](Data const* deleted) { remove(const_cast<Data*>(deleted)); });
    onAdded(data);
    return true;
}

bool DataLink::remove(Data* data)
{
    const int index = indexOf(data);
    if (index < 0)
        return false;
    onRemoved(data);
    data->signalDeleted.disconnect(this);
    m_data.erase(m_data.begin() + index);
    return true;
}
}    // namespace Revududu
