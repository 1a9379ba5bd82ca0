#include "imagemath/DeformationFieldExpressions.h"

#include "platform/core/Log.h"

namespace Revududu::ImageMath
{
PullBackExpression pullBackExpression(SharedImage& field, const Eigen::Matrix3d& linear)
{
    auto row = [&](int i) {
        return FieldRowSum(Array<SharedImage>(field) * ChannelWiseScalar<double, 3>(linear.row(i).transpose()));
    };
    return PullBackExpression(combineChannels(row(0), row(1), row(2)), DeviceStrategy::PreferGpu);
}

void pullBackVectorField(SharedImage& field, const Eigen::Matrix3d& linear)
{
    Array<SharedImage>{field} = pullBackExpression(field, linear);
}

void pullBackVectorField(SharedImage& field, const ScaledIso3& transform)
{
    if (field.descriptor().channels != 3)
    {
        constexpr int level = Log::Warning;
        Log::log(level, "ImageMath", "Displacement field not pulled back: it does not have three channels");
        return;
    }
    const Eigen::Matrix4d inverse = transform.inverse().toMatrix();
    // The grid moves with T⁻¹ first, then the vectors turn with it; no voxel is resampled.
    field.setMatrixToWorld(inverse * field.matrixToWorld());
    // Only the memory copy is written on the CPU: bring it up to date first.
    field.syncMem();
    pullBackVectorField(field, Eigen::Matrix3d(inverse.topLeftCorner<3, 3>()));
}

void fillVectorField(SharedImage& field, const Eigen::Vector3d& vector)
{
    Array<SharedImage>{field} = ChannelWiseScalar<double, 3>(vector);
}

void fillImage(SharedImage& image, double value)
{
    Array<SharedImage>{image} = Scalar<double>(value);
}

void copyImage(SharedImage& target, const SharedImage& source)
{
    Array<SharedImage>{target} = Array<const SharedImage>(source);
}
}    // namespace Revududu::ImageMath
