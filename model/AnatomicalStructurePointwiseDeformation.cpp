#include "model/AnatomicalStructurePointwiseDeformation.h"

#include "model/AffinePoint.h"

#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"

#include <Eigen/Geometry>

namespace Revududu
{
namespace
{
// The world positions of an object's points as the columns of a matrix.
template <class PointAt>
Eigen::Matrix3Xd worldColumns(const Eigen::Matrix4d& toWorld, int count, PointAt pointAt)
{
    const Eigen::Matrix3d linear = toWorld.topLeftCorner<3, 3>();
    const Eigen::Vector3d shift = toWorld.topRightCorner<3, 1>();
    Eigen::Matrix3Xd columns(3, count);
    for (int j = 0; j < count; ++j)
    {
        const Eigen::Vector3d world = affinePoint(linear, shift, pointAt(j));
        for (int r = 0; r < 3; ++r)
            columns(r, j) = world[r];
    }
    return columns;
}

Eigen::Matrix3Xd graphColumns(const Graph& graph)
{
    const Eigen::Matrix<double, 3, 4> affine = graph.matrixToWorld().topRows<3>();
    Eigen::Matrix3Xd columns(3, graph.nodeCount());
    int k = 0;
    graph.forEachNode([&](int, const Graph::NodeInfo& node) { columns.col(k++) = affine * node.position.homogeneous(); });
    return columns;
}
}    // namespace

AnatomicalStructurePointwiseDeformation::AnatomicalStructurePointwiseDeformation(
    const RivizedPluginUtils::PointMatrixView& target, const RivizedPluginUtils::PointMatrixView& source, bool rigid)
{
    const Eigen::Index n = target.cols();
    if (n == 0 || source.cols() != n)
        return;
    linearPart = RivizedPluginUtils::fitScaledIso3(source, target, !rigid, true);

    // The displacement that the fitted similarity still needs: linearPart(b_i + d_i) = a_i.
    // A similarity's inverse is affine: its bottom row adds nothing but a homogeneous 1.
    const Eigen::Matrix4d backwards = linearPart.inverse().toMatrix();
    const Eigen::Matrix3d backwardsLinear = backwards.topLeftCorner<3, 3>();
    const Eigen::Vector3d backwardsShift = backwards.block<3, 1>(0, 3);
    const auto residual = [&](Eigen::Index i) -> Eigen::Vector3d {
        const Eigen::Vector3d back =
            affinePoint(backwardsLinear, backwardsShift, Eigen::Vector3d(target(0, i), target(1, i), target(2, i)));
        return Eigen::Vector3d(back[0] - source(0, i), back[1] - source(1, i), back[2] - source(2, i));
    };
    // Most fits leave nothing worth keeping: the residuals are stored only once one is.
    Eigen::Index first = 0;
    while (first < n && !(residual(first).squaredNorm() > 1e-10))
        ++first;
    if (first == n)
        return;
    std::vector<Eigen::Vector3d> residuals(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i)
        residuals[std::size_t(i)] = residual(i);
    displacements = std::move(residuals);
}

AnatomicalStructurePointwiseDeformation::AnatomicalStructurePointwiseDeformation(
    const std::vector<Eigen::Vector3d>& target, const std::vector<Eigen::Vector3d>& source, bool rigid)
    : AnatomicalStructurePointwiseDeformation(RivizedPluginUtils::pointMatrix(target),
                                              RivizedPluginUtils::pointMatrix(source), rigid)
{
}

AnatomicalStructurePointwiseDeformation::AnatomicalStructurePointwiseDeformation(const Mesh& target,
                                                                                 const Mesh& source, bool rigid)
{
    const int n = target.numberOfVertices();
    if (n == 0 || source.numberOfVertices() != n)
        return;
    *this = AnatomicalStructurePointwiseDeformation(
        worldColumns(target.matrixToWorld(), n, [&](int j) { return target.vertex(j); }),
        worldColumns(source.matrixToWorld(), n, [&](int j) { return source.vertex(j); }), rigid);
}

AnatomicalStructurePointwiseDeformation::AnatomicalStructurePointwiseDeformation(const PointCloud& target,
                                                                                 const PointCloud& source, bool rigid)
{
    const int n = int(target.points().size());
    if (n == 0 || int(source.points().size()) != n)
        return;
    *this = AnatomicalStructurePointwiseDeformation(
        worldColumns(target.matrixToWorld(), n, [&](int j) { return target.points()[std::size_t(j)]; }),
        worldColumns(source.matrixToWorld(), n, [&](int j) { return source.points()[std::size_t(j)]; }), rigid);
}

AnatomicalStructurePointwiseDeformation::AnatomicalStructurePointwiseDeformation(const Graph& target,
                                                                                 const Graph& source, bool rigid)
{
    const int n = target.nodeCount();
    if (n == 0 || source.nodeCount() != n)
        return;
    *this = AnatomicalStructurePointwiseDeformation(graphColumns(target), graphColumns(source), rigid);
}

AnatomicalStructurePointwiseDeformation::AnatomicalStructurePointwiseDeformation(const Spline& target,
                                                                                 const Spline& source, bool rigid)
    : AnatomicalStructurePointwiseDeformation(target.getPoints(), source.getPoints(), rigid)
{
}

AnatomicalStructurePointwiseDeformation operator*(const ScaledIso3& transform,
                                                  const AnatomicalStructurePointwiseDeformation& deformation)
{
    return AnatomicalStructurePointwiseDeformation(transform * deformation.linearPart, deformation.displacements);
}
}    // namespace Revududu
