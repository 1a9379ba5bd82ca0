/*
 * Keeps an ordered list of owned annotations and ties their lifetime to the data elements they
 * depend on. Adding one subscribes to the deletion signals of its anchor and of the element its GL
 * object draws. When such a signal fires, the matching annotations are gathered and sent through
 * the same removal path a direct caller uses, which announces first and destroys last. Lookups
 * walk the list linearly and hand out non-owning pointers, good only until the annotation is
 * removed.
 */
#include "platform/display/AnnotationModel.h"

#include "platform/data/CompoundData.h"
#include "platform/data/Data.h"
#include "platform/data/DataList.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/display/GlGraph.h"
#include "platform/display/GlMesh.h"
#include "platform/display/GlPointCloud.h"
#include "platform/display/InteractiveObject.h"

#include <algorithm>

namespace Revududu
{
namespace
{
/// The data element a GL object draws, when it draws one.
const Data* shownData(const GlObject* object)
{
    if (auto* mesh = dynamic_cast<const GlMesh*>(object))
        return mesh->mesh();
    if (auto* cloud = dynamic_cast<const GlPointCloud*>(object))
        return cloud->pointCloud();
    if (auto* graph = dynamic_cast<const GlGraph*>(object))
        return graph->graph();
    return nullptr;
}
}    // namespace

AnnotationModel::AnnotationModel() = default;

AnnotationModel::~AnnotationModel()
{
    // Cut the watches first: destroying an annotation may destroy the element it shows.
    for (Record& record : m_records)
        for (auto& connection : record.connections)
            connection->disconnect();
    // Destroys the last record first and emits no signalAnnotationRemoved.
    while (!m_records.empty())
        m_records.pop_back();
}

std::vector<InteractiveObject*> AnnotationModel::getAnnotations(const Data* anchor, bool includeChildren) const
{
    DataList children;
    // A null or non-compound anchor leaves the child list empty, so only the direct comparison
    // below can match.
    if (auto* compound = dynamic_cast<const CompoundData*>(anchor); compound && includeChildren)
        children = compound->children();
    std::vector<InteractiveObject*> result;
    for (const Record& record : m_records)
        if (record.anchor == anchor ||
            (record.anchor && std::find(children.begin(), children.end(), record.anchor) != children.end()))
            result.push_back(record.annotation.get());
    return result;
}

std::vector<InteractiveObject*> AnnotationModel::annotations() const
{
    std::vector<InteractiveObject*> result;
    for (const Record& record : m_records)
        result.push_back(record.annotation.get());
    return result;
}

Data* AnnotationModel::anchor(const InteractiveObject* annotation) const
{
    for (const Record& record : m_records)
        if (record.annotation.get() == annotation)
            return record.anchor;
    return nullptr;
}

InteractiveObject* AnnotationModel::add(std::unique_ptr<InteractiveObject> annotation, Data* anchor, int position)
{
    if (!annotation)
        return nullptr;
    Record record{std::move(annotation), anchor, {}};
    watch(record, anchor);
    // Null for a GL object that is not a mesh, point cloud or graph, and then nothing is
    // connected.
    watch(record, const_cast<Data*>(shownData(record.annotation->glObject())));
    InteractiveObject* added = record.annotation.get();
    // With three records, position 1 inserts before the second, while -1, 3 and 4 all append.
    const auto at = position < 0 || std::size_t(position) > m_records.size() ? m_records.end()
                                                                             : m_records.begin() + position;
    m_records.insert(at, std::move(record));
    return added;
}

bool AnnotationModel::remove(InteractiveObject* annotation)
{
    auto it = std::find_if(m_records.begin(), m_records.end(),
                           [annotation](const Record& record) { return record.annotation.get() == annotation; });
    if (it == m_records.end())
        return false;
    // Disconnecting before the announcement keeps a handler that deletes the anchor or shown
    // element from re-entering removal through this record's own watches.
    for (auto& connection : it->connections)
        connection->disconnect();
    signalAnnotationRemoved.emitSignal(annotation);
    // The handlers may have changed the list: find the record again.
    it = std::find_if(m_records.begin(), m_records.end(),
                      [annotation](const Record& record) { return record.annotation.get() == annotation; });
    // A handler has already removed it, which still counts as success.
    if (it == m_records.end())
        return true;
    // Ownership leaves the record first, so the annotation's destructor runs when the list no
    // longer contains it.
    std::unique_ptr<InteractiveObject> owned = std::move(it->annotation);
    m_records.erase(it);
    owned.reset();
    return true;
}

void AnnotationModel::watch(Record& record, Data* data)
{
    if (!data)
        return;
    // The callback captures the model and not the record, so it stays valid when records move
    // within the vector.
    record.connections.push_back(
        data->signalDeleted.connect(this, [this](const Data* deleted) { removeAllShowingOrAnchoredAt(deleted); }));
}

void AnnotationModel::removeAllShowingOrAnchoredAt(const Data* data)
{
    // Collected first because remove() erases from m_records, which would invalidate the loop. If
    // a handler removes a later entry meanwhile, remove() merely compares that stale pointer,
    // finds no match and returns false.
    std::vector<InteractiveObject*> doomed;
    for (const Record& record : m_records)
        if (record.anchor == data || shownData(record.annotation->glObject()) == data)
            doomed.push_back(record.annotation.get());
    for (InteractiveObject* annotation : doomed)
        remove(annotation);
}
}    // namespace Revududu
