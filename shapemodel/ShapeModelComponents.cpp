#include "shapemodel/ShapeModelComponents.h"

#include "model/AnatomicalStructureCollection.h"

#include <algorithm>

namespace Revududu
{
namespace
{
bool hasComponentKey(const AnatomicalStructure& structure)
{
    const auto& deformations = structure.deformations();
    return std::any_of(deformations.begin(), deformations.end(),
                       [](const auto& entry) { return entry.first.starts_with("pca_"); });
}
}    // namespace

bool hasShapeModelComponents(const AnatomicalStructureCollection& collection)
{
    if (hasComponentKey(collection))
        return true;
    const std::vector<const AnatomicalStructure*> structures = collection.anatomicalStructures();
    return std::any_of(structures.begin(), structures.end(),
                       [](const AnatomicalStructure* structure) { return hasComponentKey(*structure); });
}
}    // namespace Revududu
