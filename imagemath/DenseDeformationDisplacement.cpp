#include "imagemath/DenseDeformationDisplacement.h"

#include <Eigen/LU>

namespace Revududu::ImageMath
{
template class internal::PolyWrapper<DenseDeformationDisplacement>;

DenseDeformationDisplacement denseDeformationDisplacement(const SharedImage& accumulator, const ScaledIso3& A,
                                                          const ScaledIso3& B, const ScaledIso3& S,
                                                          const SharedImage& field)
{
    const Eigen::Matrix4d G = (A * S).toMatrix();
    const Eigen::Matrix4d BM = B.toMatrix();
    const Eigen::Matrix4d T = BM * G.inverse();
    const Eigen::Matrix3d L = BM.topLeftCorner<3, 3>();

    ImageDescriptorWorld fieldGrid = field.descriptorWorld();
    fieldGrid.matrixToWorld = G * fieldGrid.matrixToWorld;
    const HomogeneousCoordinates position = combineChannels(makeCoordinates(accumulator, CoordinateType::World), 1.0);
    const ResampledField sampled(Array<const SharedImage>(field), fieldGrid, accumulator.descriptorWorld());

    auto channel = [&](int i) {
        return internal::ChannelReductionTpl<ImgOps::add, internal::BinaryOpTpl<ImgOps::mult, HomogeneousCoordinates,
                                                                                 ChannelWiseScalar<double, 4>>>(
                   position * ChannelWiseScalar<double, 4>(T.row(i).transpose())) +
               internal::ChannelReductionTpl<ImgOps::add,
                                             internal::BinaryOpTpl<ImgOps::mult, ResampledField, ChannelWiseScalar<double, 3>>>(
                   sampled * ChannelWiseScalar<double, 3>(L.row(i).transpose()));
    };
    const auto mapped = combineChannels(channel(0), channel(1), channel(2));
    return DenseDeformationDisplacement(mapped - position.head<3>(), DeviceStrategy::PreferGpu);
}

void accumulateDenseDeformation(SharedImage& accumulator, const ScaledIso3& A, const ScaledIso3& B,
                                const ScaledIso3& S, const SharedImage& field, const ExprBase* weight)
{
    std::shared_ptr<ExprBase> displacement =
        internal::makePolyWrapper(denseDeformationDisplacement(accumulator, A, B, S, field));
    if (weight)
        displacement = displacement->mult(std::shared_ptr<ExprBase>(weight->clone()));
    const std::unique_ptr<ExprBase> sum = displacement->add(internal::makePolyWrapper(Array<SharedImage>(accumulator)));
    Array<SharedImage> target(accumulator);
    sum->eval(target);
}
}    // namespace Revududu::ImageMath
