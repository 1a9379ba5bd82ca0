/*
 * Fits a deformation that carries one set of points onto another, matched by index. The
 * constructors for meshes, point clouds and graphs first turn their points into world-space
 * columns, while lists and splines pass their points on as stored; all of them end in the matrix
 * constructor. That one fits a similarity first, then measures what it leaves over and stores
 * displacements only if some point needs one. The counts must agree before any pairing, otherwise
 * the object keeps its default state.
 */
#include "model/AnatomicalStructurePointwiseDeformation.h"

#include "model/AffineMap.h"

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
    // The matrix is converted once, before the loop, and then applied to each point.
    const AffineMap map(toWorld);
    Eigen::Matrix3Xd columns(3, count);
    // Matrix3Xd stores its columns back to back, three doubles each, so advancing by 3 reaches the
    // next point.
    double* column = columns.data();
    for (int j = 0; j < count; ++j, column += 3)
    {
        const Eigen::Vector3d p = pointAt(j);
        map.apply(p[0], p[1], p[2], column);
    }
    return columns;
}

// Columns are numbered by the order in which forEachNode visits the nodes; the integer it passes
// along is ignored. Two graphs therefore match by visiting position. homogeneous() appends a 1,
// which brings in the translation column of the matrix.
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
    // Returning here leaves linearPart as default-constructed and displacements empty.
    if (n == 0 || source.cols() != n)
        return;
    // The fit must come first, because the residuals below are measured through its inverse.
    linearPart = RivizedPluginUtils::fitScaledIso3(source, target, !rigid, true);

    // The displacement that the fitted similarity still needs: linearPart(b_i + d_i) = a_i.
    // A similarity's inverse is affine: its bottom row adds nothing but a homogeneous 1.
    const AffineMap backwards(linearPart.inverse().toMatrix());
    const double* const targetData = target.data();
    const double* const sourceData = source.data();
    const Eigen::Index targetStride = target.outerStride();
    const Eigen::Index sourceStride = source.outerStride();
    // Takes the target back through the fit and subtracts the source. If the fit is a pure
    // doubling about the origin, a = (10, 0, 0) goes back to (5, 0, 0); with b = (4, 0, 0) this
    // gives d = (1, 0, 0), and 2 · (4 + 1) = 10 hits the target.
    const auto residual = [&](Eigen::Index i, double* d) {
        const double* a = targetData + i * targetStride;
        const double* b = sourceData + i * sourceStride;
        backwards.apply(a[0], a[1], a[2], d);
        d[0] -= b[0];
        d[1] -= b[1];
        d[2] -= b[2];
    };
    // Most fits leave nothing worth keeping: the residuals are stored only once one is.
    Eigen::Index first = 0;
    // Stops at the first point whose residual matters, so `first` reaches n only when none does.
    // The test compares squared lengths: 1e-10 is the square of 1e-5. The length is taken before
    // linearPart acts, so under a scale of 2 a residual of 1e-5 is a miss of 2e-5 at the target.
    for (; first < n; ++first)
    {
        double d[3];
        residual(first, d);
        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > 1e-10)
            break;
    }
    if (first == n)
        return;
    std::vector<Eigen::Vector3d> residuals(static_cast<std::size_t>(n));
    // Starts again at 0, not at `first`, because the list needs an entry for each point. With
    // first = 3, points 0 to 2 still get their tiny residuals.
    for (Eigen::Index i = 0; i < n; ++i)
        residual(i, residuals[std::size_t(i)].data());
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
    // This check has to precede worldColumns, since both calls below read n vertices and a shorter
    // source would be read past its end.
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

// No matrix to world is applied here, unlike for the other object kinds.
AnatomicalStructurePointwiseDeformation::AnatomicalStructurePointwiseDeformation(const Spline& target,
                                                                                 const Spline& source, bool rigid)
    : AnatomicalStructurePointwiseDeformation(target.getPoints(), source.getPoints(), rigid)
{
}

AnatomicalStructurePointwiseDeformation operator*(const ScaledIso3& transform,
                                                  const AnatomicalStructurePointwiseDeformation& deformation)
{
    // Displacements act before the linear part, so composing on the left changes only the latter.
    return AnatomicalStructurePointwiseDeformation(transform * deformation.linearPart, deformation.displacements);
}
}    // namespace Revududu
