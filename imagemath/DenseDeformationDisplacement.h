#pragma once

#include "imagemath/Array.h"
#include "imagemath/ChannelReductionTpl.h"
#include "imagemath/ChannelSwizzleViewTpl.h"
#include "imagemath/ChannelWiseScalar.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/Coordinates.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/ExprBase.h"
#include "imagemath/Operators.h"
#include "imagemath/PolyWrapper.h"
#include "imagemath/ResampleTpl.h"
#include "transforms/ScaledIso3.h"

#include <Eigen/LU>

#include <type_traits>
#include <utility>

// The displacement that a dense deformation gives every voxel of an image grid, as an image
// expression, and its accumulation into a displacement image.
namespace Revududu::ImageMath
{
// The tree's shape over its two leaves: Position gives each voxel's world position (x, y, z),
// Sample the displacement field sampled on the target grid. The library's tree takes the
// leaves below; a test can put leaves that count their evaluations into the same shape.

/// (x, y, z, 1): the world position of each voxel of the target grid, homogeneous.
template <class Position>
using HomogeneousCoordinatesOf = internal::CombineChannelsTpl<const Position, const Scalar<double>>;
/// A row of an affine map times the homogeneous position.
template <class Position>
using PositionTermOf =
    internal::BinaryOpTpl<ImgOps::mult, HomogeneousCoordinatesOf<Position>, ChannelWiseScalar<double, 4>>;
/// A row of a linear map times the sampled displacement.
template <class Sample>
using DisplacementTermOf = internal::BinaryOpTpl<ImgOps::mult, Sample, ChannelWiseScalar<double, 3>>;
/// One channel of the mapped position: the two terms' channels summed.
template <class Position, class Sample>
using MappedPositionChannelOf =
    internal::BinaryOpTpl<ImgOps::add, internal::ChannelReductionTpl<ImgOps::add, PositionTermOf<Position>>,
                          internal::ChannelReductionTpl<ImgOps::add, DisplacementTermOf<Sample>>>;
/// The displacement: mapped position minus the voxel's own position, capped at PreferGpu.
template <class Position, class Sample>
using DenseDeformationDisplacementOf = internal::DeviceStrategyWrapperTpl<internal::BinaryOpTpl<
    ImgOps::minus,
    internal::CombineChannelsTpl<const MappedPositionChannelOf<Position, Sample>,
                                 const MappedPositionChannelOf<Position, Sample>,
                                 const MappedPositionChannelOf<Position, Sample>>,
    internal::ChannelSwizzleViewTpl<HomogeneousCoordinatesOf<Position>>>>;

/// The world position of each voxel of the target grid.
using VoxelPosition = Coordinates<const SharedImage>;
/// The displacement field sampled on the target grid (nearest field voxel on the CPU).
using ResampledField = internal::ResampleTpl<Array<const SharedImage>, false>;
using DenseDeformationDisplacement = DenseDeformationDisplacementOf<VoxelPosition, ResampledField>;

/// The displacement D, three channels in world mm on the grid of `accumulator`, that a dense
/// deformation with its own similarity S and image displacement field F (`field`, three
/// channels, in the deformation's frame) gives when it is applied between the similarities A
/// and B: with p a voxel's world position, G = A·S and q = G⁻¹(p) the point in the field's
/// frame, D(p) = B(q + f) − p, f being the field's displacement at q (the nearest field voxel,
/// the nearest edge voxel outside the field's grid).
///
/// Built only from the images' layouts and placements; both images must outlive the
/// expression. On the CPU the field must have the element type of the image D is evaluated
/// into. G must be invertible (a similarity with non-zero scale is).
DenseDeformationDisplacement denseDeformationDisplacement(const SharedImage& accumulator, const ScaledIso3& A,
                                                          const ScaledIso3& B, const ScaledIso3& S,
                                                          const SharedImage& field);

/// Adds the displacement D of denseDeformationDisplacement(), times `weight` when one is
/// given, to every voxel of `accumulator` (accumulator := D·w + accumulator). Voxels where the
/// weight is 0 keep their value. The weight is copied; it is a one-channel expression (or one
/// of three channels) on the accumulator's grid.
void accumulateDenseDeformation(SharedImage& accumulator, const ScaledIso3& A, const ScaledIso3& B,
                                const ScaledIso3& S, const SharedImage& field, const ExprBase* weight = nullptr);

namespace internal
{
/// The tree of denseDeformationDisplacement(), its leaves made by `position` and `sample` from
/// the library's own ones (a VoxelPosition and a ResampledField): one builder for the library's
/// tree and for the same tree over other leaves.
template <class MakePosition, class MakeSample>
auto denseDeformationDisplacementOver(const SharedImage& accumulator, const ScaledIso3& A, const ScaledIso3& B,
                                      const ScaledIso3& S, const SharedImage& field, MakePosition&& position,
                                      MakeSample&& sample)
{
    using Position = std::remove_cvref_t<decltype(position(std::declval<const VoxelPosition&>()))>;
    using Sample = std::remove_cvref_t<decltype(sample(std::declval<const ResampledField&>()))>;
    using Homogeneous = HomogeneousCoordinatesOf<Position>;

    const Eigen::Matrix4d G = (A * S).toMatrix();
    const Eigen::Matrix4d BM = B.toMatrix();
    const Eigen::Matrix4d T = BM * G.inverse();
    const Eigen::Matrix3d L = BM.topLeftCorner<3, 3>();

    ImageDescriptorWorld fieldGrid = field.descriptorWorld();
    fieldGrid.matrixToWorld = G * fieldGrid.matrixToWorld;
    const Homogeneous homogeneous(position(makeCoordinates(accumulator, CoordinateType::World)), Scalar<double>(1.0));
    const Sample sampled =
        sample(ResampledField(Array<const SharedImage>(field), fieldGrid, accumulator.descriptorWorld()));

    // Node by node, so that the nodes are those of the shape above whatever the leaves are.
    auto channel = [&](int i) {
        return MappedPositionChannelOf<Position, Sample>(
            ChannelReductionTpl<ImgOps::add, PositionTermOf<Position>>(
                PositionTermOf<Position>(homogeneous, ChannelWiseScalar<double, 4>(T.row(i).transpose()))),
            ChannelReductionTpl<ImgOps::add, DisplacementTermOf<Sample>>(
                DisplacementTermOf<Sample>(sampled, ChannelWiseScalar<double, 3>(L.row(i).transpose()))));
    };
    const auto mapped = combineChannels(channel(0), channel(1), channel(2));
    return DenseDeformationDisplacementOf<Position, Sample>(mapped - homogeneous.template head<3>(),
                                                            DeviceStrategy::PreferGpu);
}
}    // namespace internal

// D's evaluation (its typed loop for each element type) is compiled once, in the library:
// evaluate D through its wrapper.
extern template class internal::PolyWrapper<DenseDeformationDisplacement>;
}    // namespace Revududu::ImageMath
