/*
 * Presents one structure's image and mesh stores both as a list of children and as a stream of
 * child signals. The constructor subscribes to the two stores, so later changes go straight from
 * the store callbacks to the listeners, while the list is read from the stores afresh at each
 * request. Nothing is cached in between.
 */
#include "model/AnatomicalStructureDataWrapper.h"

#include "model/AnatomicalStructure.h"

namespace Revududu
{
AnatomicalStructureDataWrapper::AnatomicalStructureDataWrapper(const AnatomicalStructure& structure)
    : m_structure(structure)
{
    setName(structure.describe());
    follow(structure.images());
    follow(structure.meshes());
}

AnatomicalStructureDataWrapper::~AnatomicalStructureDataWrapper() = default;

template <class T>
void AnatomicalStructureDataWrapper::follow(const KeyValueStore<T>& store)
{
    using Entry = typename KeyValueStore<T>::Entry;
    using Object = typename KeyValueStore<T>::ValueArgument;
    store.entryAdded.connect(this, [this](const std::string&, Entry& entry) {
        signalChildAdded.emitSignal(entry.value().get());
    });
    // A replaced object leaves the tree before its successor enters it.
    store.entryModified.connect(this, [this](const std::string&, Object previous, Entry& entry) {
        signalChildRemoved.emitSignal(&previous);
        signalChildAdded.emitSignal(entry.value().get());
    });
    store.entryRemoved.connect(this, [this](const std::string&, Object object) { signalChildRemoved.emitSignal(&object); });
}

DataList AnatomicalStructureDataWrapper::children() const
{
    // The list is a snapshot: it does not follow later changes to the stores, so a caller that
    // keeps one has to ask again after a child signal.
    DataList list;
    // An entry inserted but not yet given an object has nothing to show.
    for (const auto& [key, entry] : m_structure.images())
        if (entry.value())
            list.add(entry.value().get());
    for (const auto& [key, entry] : m_structure.meshes())
        if (entry.value())
            list.add(entry.value().get());
    return list;
}
}    // namespace Revududu
