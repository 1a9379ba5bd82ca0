/*
 * Ties the child nodes of one collection to the lifetime of its editor algorithm, and decides from
 * the host's data whether such an algorithm can be made.
 */
#include "editor/ASCAlgorithm.h"

#include "model/AnatomicalStructureCollection.h"

namespace Revududu
{
ASCAlgorithm::ASCAlgorithm(AnatomicalStructureCollection& collection)
    : m_collection(collection)
{
    m_collection.setEnableChildren(true);
}

ASCAlgorithm::~ASCAlgorithm()
{
    m_collection.setEnableChildren(false);
}

bool ASCAlgorithm::createCompatible(DataList data, Algorithm** out)
{
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    // None or two collections fail here, before `out` is touched.
    if (collections.size() != 1)
        return false;
    if (out)
        *out = new ASCAlgorithm(*collections.front());
    return true;
}

void ASCAlgorithm::compute() {}
}    // namespace Revududu
