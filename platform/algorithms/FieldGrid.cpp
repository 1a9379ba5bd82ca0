#include "platform/algorithms/FieldGrid.h"

namespace Revududu
{
FieldGrid FieldGrid::coarsened(int factor) const
{
    FieldGrid coarse;
    coarse.dims = ((dims.array() + factor - 1) / factor).max(1);
    // Voxel centres keep the grid's extent and centre: index i of n voxels over the extent of
    // N fine voxels lies at fine index (i + 0.5)·N/n − 0.5.
    const Eigen::Array3d scale = dims.cast<double>().array() / coarse.dims.cast<double>().array();
    Eigen::Matrix4d coarseToFine = Eigen::Matrix4d::Identity();
    coarseToFine.diagonal().head<3>() = scale.matrix();
    coarseToFine.block<3, 1>(0, 3) = (0.5 * scale - 0.5).matrix();
    coarse.pixelToWorld = pixelToWorld * coarseToFine;
    return coarse;
}
}    // namespace Revududu
