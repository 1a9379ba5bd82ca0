#pragma once

#include "model/AnatomicalStructureDeformation.h"
#include "model/AnatomicalStructurePointwiseDeformation.h"

#include <optional>
#include <variant>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;
class Graph;
class Mesh;
class PointCloud;
class Spline;

/// The object whose points a pointwise average is re-fitted to: none, or a mesh, point cloud,
/// graph or spline (a null pointer counts as none). Not owned.
using PointwiseAverageReference = std::variant<std::monostate, const Mesh*, const PointCloud*, const Graph*, const Spline*>;

/// The weighted mean of pointwise deformations of one object (world coordinates, mm).
///
/// The linear part L is averageScaledIso3 of the inputs' linear parts with the weights; the
/// displacements are the sum of w_i · d_i over the inputs that have any, the shorter lists
/// counting as zeros. Weights are not normalised (absent: 1/n each), so weights that do not sum
/// to 1 take a fraction of the motion; a list that does not hold one weight per input gives the
/// identity (with averageScaledIso3's warning).
///
/// With a reference object and averaged displacements, the result is re-fitted to the object's
/// world points x_j (graph nodes in node order, spline points as stored): Y_j = L(x_j) + d_j,
/// L' the similarity fitted from x onto Y, and d'_j = Y_j − L'(x_j). A reference whose point
/// count differs from the displacements' is not used.
AnatomicalStructurePointwiseDeformation averageDeformations(
    const std::vector<AnatomicalStructurePointwiseDeformation>& deformations,
    const std::optional<std::vector<double>>& weights = std::nullopt, PointwiseAverageReference reference = {});

/// The weighted mean of deformations of one structure (world coordinates, mm).
///
/// The global part G is averageScaledIso3 of the inputs' global parts. Per key of any input's
/// mesh, point-cloud, graph and spline parts, the object-level average above of the inputs'
/// parts re-expressed under G, (G⁻¹ · G_i) · P_i, an input without that part contributing the
/// identity; it is re-fitted to the reference structure's object under that key, when there is
/// one. Per keypoint key, the plain mean of the positions of the inputs that hold it, and the
/// sum of w_i · d_i divided by the sum of all weights (zero when that sum is zero), as stored,
/// not re-expressed under G. The result has no dense part.
AnatomicalStructureDeformation averageDeformations(const std::vector<AnatomicalStructureDeformation>& deformations,
                                                   const std::optional<std::vector<double>>& weights,
                                                   const AnatomicalStructure* reference);
}    // namespace Revududu
