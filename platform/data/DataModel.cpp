#include "platform/data/DataModel.h"

namespace Revududu
{
namespace
{
DataGroup* findParent(const DataGroup& group, const Data* data)
{
    for (Data* child : group.children())
    {
        if (child == data)
            return const_cast<DataGroup*>(&group);
        if (const auto* inner = dynamic_cast<const DataGroup*>(child))
            if (DataGroup* found = findParent(*inner, data))
                return found;
    }
    return nullptr;
}
}    // namespace

DataModel::~DataModel() = default;

Data* DataModel::add(std::unique_ptr<Data> data, const std::string& name, DataGroup* group)
{
    if (!group)
        group = &m_topLevel;
    if (!data || (group != &m_topLevel && !contains(group)))
        return nullptr;
    if (!name.empty())
        data->setName(name);
    return group->add(std::move(data));
}

namespace
{
void collect(const DataGroup& group, DataKind kind, Modality modality, DataList& out)
{
    for (Data* child : group.children())
    {
        if (auto* inner = dynamic_cast<const DataGroup*>(child))
        {
            collect(*inner, kind, modality, out);
            continue;
        }
        if ((kind == DataKind::Any || child->kind() == kind) && (modality == Modality::Any || child->modality() == modality))
            out.add(child);
    }
}
}    // namespace

DataList DataModel::getAll(DataKind kind, Modality modality) const
{
    DataList result;
    collect(m_topLevel, kind, modality, result);
    return result;
}

DataGroup* DataModel::getParent(const Data* data) const
{
    return data ? findParent(m_topLevel, data) : nullptr;
}

bool DataModel::move(Data* data, DataGroup& group)
{
    DataGroup* from = getParent(data);
    if (!from || (&group != &m_topLevel && !contains(&group)))
        return false;
    // The group may not end up inside the element it receives.
    for (const Data* ancestor = &group; ancestor; ancestor = getParent(ancestor))
        if (ancestor == data)
            return false;
    if (from == &group)
        return true;
    group.add(from->take(data));
    return true;
}

bool DataModel::remove(Data* data)
{
    DataGroup* from = getParent(data);
    if (!from)
        return false;
    from->take(data).reset();
    return true;
}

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
