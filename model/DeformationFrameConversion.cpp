#include "model/DeformationFrameConversion.h"

#include "model/ApplyStructureDeformation.h"

#include <Eigen/LU>

#include <cmath>

namespace Revududu::TransformHelpers
{
namespace
{
// The similarity x -> A x + t about the origin, with the scale split off the linear block A
// (the cube root of its determinant) so that what remains is a rotation, as ScaledIso3's
// inverse and composition assume. A pure translation stays a transform without a centre, so
// that deformations without a centre keep that form in a translated owner.
ScaledIso3 similarityAboutOrigin(const Eigen::Matrix4d& m)
{
    const Eigen::Matrix3d linear = m.topLeftCorner<3, 3>();
    if (linear == Eigen::Matrix3d::Identity())
    {
        ScaledIso3 translation;
        translation.translation = m.topRightCorner<3, 1>();
        return translation;
    }
    const double determinant = linear.determinant();
    const double scale = determinant > 0.0 && std::isfinite(determinant) ? std::cbrt(determinant) : 1.0;
    return ScaledIso3(Eigen::Vector3d::Zero(), linear / scale, m.topRightCorner<3, 1>(), scale);
}

void convert(const AnatomicalStructureDeformation& deformation, const ScaledIso3& frame,
             AnatomicalStructureDeformation& out)
{
    const AnatomicalStructureDeformation identity{ScaledIso3()};
    applyDeformation(deformation, frame, identity, out);
}
}    // namespace

void worldToLocal(const AnatomicalStructureDeformation& deformation, const Eigen::Matrix4d* matrix,
                  AnatomicalStructureDeformation& out)
{
    convert(deformation, matrix ? similarityAboutOrigin(matrix->inverse()) : ScaledIso3(), out);
}

void localToWorld(const AnatomicalStructureDeformation& deformation, const Eigen::Matrix4d* matrix,
                  AnatomicalStructureDeformation& out)
{
    convert(deformation, matrix ? similarityAboutOrigin(*matrix) : ScaledIso3(), out);
}
}    // namespace Revududu::TransformHelpers
