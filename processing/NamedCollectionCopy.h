#pragma once

#include "model/AnatomicalStructureCollection.h"

#include <memory>

namespace Revududu
{
/// A clone of the collection that bears the collection's name. A clone takes no name of its
/// own; the collections a set holds, and those split out of one, are told apart by theirs.
inline std::unique_ptr<AnatomicalStructureCollection> namedCollectionCopy(const AnatomicalStructureCollection& collection)
{
    std::unique_ptr<AnatomicalStructureCollection> copy = collection.cloneCollection();
    if (copy)
        copy->setName(collection.name());
    return copy;
}
}    // namespace Revududu
