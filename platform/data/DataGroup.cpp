#include "platform/data/DataGroup.h"

#include <algorithm>

namespace Revududu
{
DataGroup::DataGroup(std::string name)
    : Data(std::move(name))
{
}

DataGroup::~DataGroup()
{
    announceDeletion();
    while (!m_children.empty())
        m_children.pop_back();
}

DataList DataGroup::children() const
{
    DataList list;
    for (const auto& child : m_children)
        list.add(child.get());
    return list;
}

Data* DataGroup::insert(std::size_t index, std::unique_ptr<Data> data)
{
    if (!data)
        return nullptr;
    Data* added = data.get();
    m_children.insert(m_children.begin() + std::ptrdiff_t(std::min(index, m_children.size())), std::move(data));
    signalChildAdded.emitSignal(added);
    return added;
}

std::unique_ptr<Data> DataGroup::take(const Data* data)
{
    const int index = indexOf(data);
    if (index < 0)
        return nullptr;
    std::unique_ptr<Data> taken = std::move(m_children[std::size_t(index)]);
    m_children.erase(m_children.begin() + index);
    signalChildRemoved.emitSignal(taken.get());
    return taken;
}

int DataGroup::indexOf(const Data* data) const
{
    auto it = std::find_if(m_children.begin(), m_children.end(), [data](const auto& child) { return child.get() == data; });
    return it == m_children.end() ? -1 : int(it - m_children.begin());
}
}    // namespace Revududu
