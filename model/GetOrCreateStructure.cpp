/*
 * Looks a structure up by identifier and adds a generic one when the lookup finds none.
 */
#include "model/GetOrCreateStructure.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/GenericAnatomicalStructure.h"

#include <memory>

namespace Revududu::RivizedPluginUtils
{
AnatomicalStructure* getOrCreate(AnatomicalStructureCollection& collection, const std::string& identifier)
{
    // An existing structure is returned as it is, whatever its concrete type.
    if (AnatomicalStructure* existing = collection.anatomicalStructureByIdentifier(identifier))
        return existing;
    auto created = std::make_unique<GenericAnatomicalStructure>();
    created->setIdentifier(identifier);
    // Taken before the move, which leaves the unique pointer empty.
    AnatomicalStructure* added = created.get();
    return collection.addAnatomicalStructure(std::move(created)) ? added : nullptr;
}
}    // namespace Revududu::RivizedPluginUtils
