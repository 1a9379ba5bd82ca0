#pragma once

namespace Revududu
{
class AnatomicalStructureCollection;

/// Whether the collection is a linear shape model: its own deformation store, or that of one of
/// its structures, holds a key beginning with "pca_" (case-sensitive), the key of a model
/// component.
bool hasShapeModelComponents(const AnatomicalStructureCollection& collection);
}    // namespace Revududu
