#pragma once

#include "platform/algorithms/TriangleSurface.h"
#include "platform/algorithms/DisplacementField.h"
#include "platform/algorithms/FieldGrid.h"

#include <Eigen/Core>

namespace Revududu
{
/// The grid and settings of a volume-based mesh deformation; the grid is isotropic and
/// axis-aligned.
struct MeshDeformationGrid : FieldGrid
{
    /// How far from the other surface a vertex still pushes, in mm.
    double cutoff = 0.0;
    /// Whether the fixed vertices pull the moving surface as well.
    bool symmetric = true;
};

/// The displacement field (world mm, at the grid's voxels) that takes the moving surface onto
/// the fixed one: a vertex at p goes to p + field.atWorld(p). Both surfaces are in world
/// coordinates; the moving one is already pre-aligned. See VolumeBasedMeshRegistrationAlgorithm
/// for the iterations.
DisplacementField deformOnGrid(const TriangleSurface& fixed, const TriangleSurface& moving, const MeshDeformationGrid& grid);
}    // namespace Revududu
