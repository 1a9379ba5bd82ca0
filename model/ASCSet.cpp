#include "model/ASCSet.h"

#include <fmt/format.h>

namespace Revududu
{
ASCSet::ASCSet(bool is2d)
    : Data("Per-frame structures")
    , m_is2d(is2d)
{
}

ASCSet::~ASCSet()
{
    announceDeletion();
    // Last to first, so that a collection never outlives one added after it.
    while (!m_collections.empty())
        m_collections.pop_back();
}

void ASCSet::add(std::unique_ptr<AnatomicalStructureCollection> collection)
{
    if (!collection)
        return;
    AnatomicalStructureCollection* added = collection.get();
    m_collections.push_back(std::move(collection));
    added->setOwningSet(this);
    signalChildAdded.emitSignal(added);
    added->collectionChanged.connect(this, [this] { collectionChanged.emitSignal(); });
}

AnatomicalStructureCollection* ASCSet::get(int index)
{
    return const_cast<AnatomicalStructureCollection*>(std::as_const(*this).get(index));
}

const AnatomicalStructureCollection* ASCSet::get(int index) const
{
    if (index < 0)
        index = focus();
    if (index < 0 || index >= size())
        return nullptr;
    return m_collections[std::size_t(index)].get();
}

Geometry::AlignedBox ASCSet::bounds() const
{
    Geometry::AlignedBox box;
    for (const auto& collection : m_collections)
        box.addBox(collection->bounds());
    return box;
}

std::string ASCSet::describe() const
{
    return fmt::format("Anatomical structure collection set with {} items", m_collections.size());
}

DataList ASCSet::children() const
{
    DataList list;
    for (const auto& collection : m_collections)
        list.add(collection.get());
    return list;
}
}    // namespace Revududu
