/*
 * Computes the weighted sums for an affine fit of a displacement field. affineFieldMoments makes
 * one coordinate leaf and two image leaves and passes them to the four sum functions. Each of
 * these has its expression built by the function of the matching name and reduces it to one value
 * per channel with sum(). The sizes are checked before anything is stored, so the result is either
 * complete or absent.
 */
#include "imagemath/AffineFieldMoments.h"

namespace Revududu::ImageMath
{
FieldCoordinates fieldCoordinates(const SharedImage& field)
{
    return makeCoordinates(field, CoordinateType::World);
}

MomentImageLeaf momentImageLeaf(const SharedImage& image)
{
    return MomentImageLeaf(image, false, MagFilter::Nearest, Wrap::ClampToEdge, Eigen::Vector4f::Zero());
}

WeightedCoordinateSumsExpression weightedCoordinateSumsExpression(const FieldCoordinates& coordinates,
                                                                  const MomentImageLeaf& weight)
{
    // The constant 1 as fourth channel makes the last sum the total weight. A voxel at (1, 2, 3)
    // with weight 0.5 adds (0.5, 1, 1.5, 0.5).
    return combineChannels(coordinates, 1.0) * broadcast(weight, 4);
}

WeightedSquaredCoordinateSumsExpression weightedSquaredCoordinateSumsExpression(const FieldCoordinates& coordinates,
                                                                                const MomentImageLeaf& weight)
{
    // Gives the diagonal of the moment matrix: position (1, 2, 3) with weight 0.5 adds (0.5, 2,
    // 4.5).
    return (coordinates * coordinates) * broadcast(weight, 3);
}

WeightedCrossProductSumsExpression weightedCrossProductSumsExpression(const FieldCoordinates& coordinates,
                                                                      const MomentImageLeaf& weight)
{
    // Multiplying by the rotated channels yields the three mixed products in one pass. For (1, 2,
    // 3) the rotated position is (2, 3, 1) and the product (2, 6, 3), that is xy, yz, zx; weight
    // 0.5 makes it (1, 3, 1.5).
    const internal::ChannelSwizzleViewTpl<FieldCoordinates> yzx(coordinates, {1, 2, 0});
    return (coordinates * yzx) * broadcast(weight, 3);
}

WeightedDisplacementCoordinateSumsExpression weightedDisplacementCoordinateSumsExpression(
    const FieldCoordinates& coordinates, const MomentImageLeaf& displacement, const MomentImageLeaf& weight,
    unsigned long j)
{
    const internal::ChannelSwizzleViewTpl<MomentImageLeaf> component(displacement, {j});
    // The grouping is part of the return type, so regrouping the factors means changing the alias
    // and the instantiation too. With u_j = 2, position (1, 2, 3) and weight 0.5, a voxel adds (1,
    // 2, 3, 1).
    return (broadcast(component, 4) * combineChannels(coordinates, 1.0)) * broadcast(weight, 4);
}

Eigen::VectorXd weightedCoordinateSums(const FieldCoordinates& coordinates, const MomentImageLeaf& weight)
{
    return weightedCoordinateSumsExpression(coordinates, weight).sum();
}

Eigen::VectorXd weightedSquaredCoordinateSums(const FieldCoordinates& coordinates, const MomentImageLeaf& weight)
{
    return weightedSquaredCoordinateSumsExpression(coordinates, weight).sum();
}

Eigen::VectorXd weightedCrossProductSums(const FieldCoordinates& coordinates, const MomentImageLeaf& weight)
{
    return weightedCrossProductSumsExpression(coordinates, weight).sum();
}

Eigen::VectorXd weightedDisplacementCoordinateSums(const FieldCoordinates& coordinates,
                                                   const MomentImageLeaf& displacement, const MomentImageLeaf& weight,
                                                   unsigned long j)
{
    return weightedDisplacementCoordinateSumsExpression(coordinates, displacement, weight, j).sum();
}

std::optional<AffineFieldMoments> affineFieldMoments(const SharedImage& field, const SharedImage& weight)
{
    const FieldCoordinates coordinates = fieldCoordinates(field);
    const MomentImageLeaf w = momentImageLeaf(weight);
    const MomentImageLeaf u = momentImageLeaf(field);
    // Eigen leaves these fixed-size members uninitialised, so the struct is returned only once
    // every sum has been stored.
    AffineFieldMoments moments;
    const Eigen::VectorXd first = weightedCoordinateSums(coordinates, w);
    // A sum that could not be read comes back empty. The check has to precede the assignment,
    // because a fixed-size Eigen vector cannot take a dynamic one of another length.
    if (first.size() != 4)
        return std::nullopt;
    moments.coordinateSums = first;
    const Eigen::VectorXd squares = weightedSquaredCoordinateSums(coordinates, w);
    if (squares.size() != 3)
        return std::nullopt;
    moments.squaredCoordinateSums = squares;
    const Eigen::VectorXd crossProducts = weightedCrossProductSums(coordinates, w);
    if (crossProducts.size() != 3)
        return std::nullopt;
    moments.crossProductSums = crossProducts;
    // The index j selects both the displacement channel and the row that receives its sums. The
    // sum is a column vector, hence the transpose.
    for (unsigned long j = 0; j < 3; ++j)
    {
        const Eigen::VectorXd displacement = weightedDisplacementCoordinateSums(coordinates, u, w, j);
        if (displacement.size() != 4)
            return std::nullopt;
        moments.displacementCoordinateSums.row(Eigen::Index(j)) = displacement.transpose();
    }
    return moments;
}

// These four instantiations are the counterparts of the extern template declarations in the
// header. Code that includes the header does not compile these loops itself and links to the ones
// here, so a changed expression alias must keep both lists in step.
template Eigen::VectorXd internal::ReductionWrapperTpl<ImgOps::add, WeightedCoordinateSumsExpression>::
    evalImplSharedImage(std::vector<Eigen::Vector4i>*) const;
template Eigen::VectorXd internal::ReductionWrapperTpl<ImgOps::add, WeightedSquaredCoordinateSumsExpression>::
    evalImplSharedImage(std::vector<Eigen::Vector4i>*) const;
template Eigen::VectorXd internal::ReductionWrapperTpl<ImgOps::add, WeightedCrossProductSumsExpression>::
    evalImplSharedImage(std::vector<Eigen::Vector4i>*) const;
template Eigen::VectorXd internal::ReductionWrapperTpl<
    ImgOps::add, WeightedDisplacementCoordinateSumsExpression>::evalImplSharedImage(std::vector<Eigen::Vector4i>*) const;
}    // namespace Revududu::ImageMath
