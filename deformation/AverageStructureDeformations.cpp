/*
 * Averages deformations on two levels: one object's linear part with its per-point displacements,
 * and a whole structure made of a global part, keyed object parts and keypoints. The structure
 * level averages the global parts, re-expresses each input's object parts relative to that average
 * and passes them key by key to the object level. The object level sums the weighted displacements
 * and, given a reference object with a matching point count, splits the motion anew between linear
 * part and displacements. Weights are matched to inputs by position throughout, so every list
 * built here keeps one slot per input.
 */
#include "deformation/AverageStructureDeformations.h"

#include "model/AnatomicalStructure.h"
#include "transforms/TransformFits.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"

#include <Eigen/Geometry>

#include <set>
#include <string>

namespace Revududu
{
namespace
{
using PointwiseDeformations = AnatomicalStructureDeformation::PointwiseDeformations;
using Points = std::vector<Eigen::Vector3d>;

// The weight of input i: the caller's, or 1/n without weights.
double weightOf(std::size_t i, std::size_t count, const std::optional<std::vector<double>>& weights)
{
    // The index is not checked, so callers first make sure that the list holds one weight per
    // input. Without weights, four inputs get 0.25 each.
    return weights ? (*weights)[i] : 1.0 / double(count);
}

Points mappedPoints(const Eigen::Matrix4d& toWorld, const Points& points)
{
    // The bottom row of the matrix is dropped, which is right for affine matrices only: there is
    // no division by a fourth coordinate.
    const Eigen::Matrix<double, 3, 4> affine = toWorld.topRows<3>();
    Points world;
    world.reserve(points.size());
    for (const Eigen::Vector3d& p : points)
        world.push_back(affine * p.homogeneous());
    return world;
}

// The reference object's points in world coordinates, or nothing without an object.
std::optional<Points> worldPoints(const PointwiseAverageReference& reference)
{
    // One overload per alternative of the variant. A typed null pointer ends like the empty
    // alternative, with no points and hence no re-fit.
    struct Visitor
    {
        std::optional<Points> operator()(std::monostate) const { return std::nullopt; }
        std::optional<Points> operator()(const Mesh* mesh) const
        {
            if (!mesh)
                return std::nullopt;
            Points vertices;
            vertices.reserve(std::size_t(mesh->numberOfVertices()));
            for (int i = 0; i < mesh->numberOfVertices(); ++i)
                vertices.push_back(mesh->vertex(i));
            return mappedPoints(mesh->matrixToWorld(), vertices);
        }
        std::optional<Points> operator()(const PointCloud* cloud) const
        {
            if (!cloud)
                return std::nullopt;
            return mappedPoints(cloud->matrixToWorld(), cloud->points());
        }
        std::optional<Points> operator()(const Graph* graph) const
        {
            if (!graph)
                return std::nullopt;
            Points nodes;
            nodes.reserve(std::size_t(graph->nodeCount()));
            // Points and displacements are matched by their place in the list, not by node id, so
            // the visiting order decides which displacement a node is paired with.
            graph->forEachNode([&](int, const Graph::NodeInfo& node) { nodes.push_back(node.position); });
            return mappedPoints(graph->matrixToWorld(), nodes);
        }
        std::optional<Points> operator()(const Spline* spline) const
        {
            if (!spline)
                return std::nullopt;
            // Unlike the other kinds, spline points pass through no matrix here; they are taken as
            // world coordinates already.
            return spline->getPoints();
        }
    };
    return std::visit(Visitor{}, reference);
}

// Fits the linear part anew to where the average carries the reference points, keeping the
// displaced positions: the displacements become what the new linear part leaves over.
void refit(AnatomicalStructurePointwiseDeformation& average, const Points& reference)
{
    // Needs displacements to be present and as many as the reference points. All displaced
    // positions are computed with the old linear part before anything is overwritten. For example,
    // a point at x = 10 with a linear shift of 2 and a displacement of 1 lands at 13; if the
    // fitted part carries it to 12.5, the new displacement is 0.5 and the point still lands at 13.
    Points& displacements = *average.displacements;
    const Eigen::Matrix4d linear = average.linearPart.toMatrix();
    Points displaced(reference.size());
    for (std::size_t j = 0; j < reference.size(); ++j)
        displaced[j] = (linear * reference[j].homogeneous()).head<3>() + displacements[j];
    const ScaledIso3 fitted = RivizedPluginUtils::fitScaledIso3(reference, displaced, true, true);
    for (std::size_t j = 0; j < reference.size(); ++j)
        displacements[j] = displaced[j] - fitted * reference[j];
    average.linearPart = fitted;
}

// The object of one kind under `key` in the reference structure, or none.
template <class T>
PointwiseAverageReference referenceObject(const AnatomicalStructure* structure,
                                          const KeyValueStore<std::unique_ptr<T>>& (AnatomicalStructure::*store)() const,
                                          const std::string& key)
{
    // The empty variant returned here means that the average for this key is not re-fitted.
    if (!structure || !((structure->*store)().has(key)))
        return {};
    // The cast to a typed const pointer picks the matching alternative of the variant. The
    // reference structure keeps ownership, so the pointer serves only for the duration of the
    // averaging call.
    return static_cast<const T*>((structure->*store)()[key].value().get());
}

// Averages one kind of object part. `parts` selects the map that is read in the inputs and filled
// in the result, `store` the matching objects of the reference structure; the two must name the
// same kind, as `T` ties only the store to a type.
template <class T>
void averagePointwiseParts(const std::vector<AnatomicalStructureDeformation>& deformations,
                           const std::optional<std::vector<double>>& weights, const std::vector<ScaledIso3>& relative,
                           PointwiseDeformations AnatomicalStructureDeformation::*parts,
                           const KeyValueStore<std::unique_ptr<T>>& (AnatomicalStructure::*store)() const,
                           const AnatomicalStructure* reference, AnatomicalStructureDeformation& result)
{
    std::set<std::string> keys;
    for (const AnatomicalStructureDeformation& deformation : deformations)
        for (const auto& entry : deformation.*parts)
            keys.insert(entry.first);

    std::vector<AnatomicalStructurePointwiseDeformation> list;
    for (const std::string& key : keys)
    {
        list.clear();
        for (std::size_t i = 0; i < deformations.size(); ++i)
        {
            // The part is brought under the averaged global part G before averaging: G · (G⁻¹ ·
            // G_i) · P_i equals G_i · P_i, so the input's total motion is kept. If G shifts by 2
            // mm and G_i by 5 mm, the part takes on the remaining 3 mm. An input without the key
            // still fills its slot, which keeps the list in step with the weights.
            const PointwiseDeformations& inputParts = deformations[i].*parts;
            const auto part = inputParts.find(key);
            if (part == inputParts.end())
                list.emplace_back(ScaledIso3(), std::nullopt);
            else
                list.push_back(relative[i] * part->second);
        }
        (result.*parts).emplace_hint((result.*parts).end(), key,
                                     averageDeformations(list, weights, referenceObject(reference, store, key)));
    }
}

// Positions and displacements are averaged differently. Positions are a plain mean over the inputs
// holding the key, while displacements are divided by the weights of all inputs, so an input
// without the key damps the motion. With weights 0.5 and 0.5 and a single holder displaced by 4
// mm, the result is 0.5 · 4 / 1 = 2 mm at the holder's own position.
void averageKeypoints(const std::vector<AnatomicalStructureDeformation>& deformations,
                      const std::optional<std::vector<double>>& weights, AnatomicalStructureDeformation& result)
{
    const std::size_t count = deformations.size();
    double weightSum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        weightSum += weightOf(i, count, weights);

    std::set<std::string> keys;
    for (const AnatomicalStructureDeformation& deformation : deformations)
        for (const auto& entry : deformation.keypointDisplacements)
            keys.insert(entry.first);
    for (const std::string& key : keys)
    {
        Eigen::Vector3d positionSum = Eigen::Vector3d::Zero();
        Eigen::Vector3d displacementSum = Eigen::Vector3d::Zero();
        int holders = 0;
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto found = deformations[i].keypointDisplacements.find(key);
            if (found == deformations[i].keypointDisplacements.end())
                continue;
            positionSum += found->second.first;
            displacementSum += weightOf(i, count, weights) * found->second.second;
            ++holders;
        }
        // Weights that cancel out leave nothing to divide by: no displacement rather than NaN.
        const Eigen::Vector3d displacement =
            weightSum == 0.0 ? Eigen::Vector3d::Zero() : Eigen::Vector3d(displacementSum / weightSum);
        // Each key was collected from an input that holds it, so `holders` is at least 1 here.
        result.keypointDisplacements.emplace_hint(result.keypointDisplacements.end(), key,
                                                  std::make_pair(Eigen::Vector3d(positionSum / holders), displacement));
    }
}
}    // namespace

AnatomicalStructurePointwiseDeformation averageDeformations(
    const std::vector<AnatomicalStructurePointwiseDeformation>& deformations,
    const std::optional<std::vector<double>>& weights, PointwiseAverageReference reference)
{
    const std::size_t count = deformations.size();
    std::vector<ScaledIso3> linearParts;
    linearParts.reserve(count);
    for (const AnatomicalStructurePointwiseDeformation& deformation : deformations)
        linearParts.push_back(deformation.linearPart);
    AnatomicalStructurePointwiseDeformation average(averageScaledIso3(linearParts, weights), std::nullopt);
    // Has to come before the first use of weightOf, which would read past the end of a shorter
    // list.
    if (weights && weights->size() != count)
        return average;

    for (std::size_t i = 0; i < count; ++i)
    {
        // Skipped inputs count as zero displacement, and the other weights are not raised to make
        // up for them: of two unweighted inputs, one with 4 mm and one with no list, the average
        // is 2 mm. When no input has a list, the result has none either.
        if (!deformations[i].displacements)
            continue;
        const Points& input = *deformations[i].displacements;
        if (!average.displacements)
            average.displacements.emplace();
        Points& sum = *average.displacements;
        // The list grows to the longest input seen so far. The explicit zero matters because a
        // default-constructed Eigen vector is uninitialised. With unweighted lists of two and
        // three points, the third sum is half the longer list's third vector.
        if (sum.size() < input.size())
            sum.resize(input.size(), Eigen::Vector3d::Zero());
        const double weight = weightOf(i, count, weights);
        for (std::size_t j = 0; j < input.size(); ++j)
            sum[j] += weight * input[j];
    }

    // A purely linear average is left alone, since refit reads the displacement list and has
    // nothing to redistribute without one.
    if (average.displacements && !average.displacements->empty())
    {
        // A reference of another point count cannot be matched point by point: the average
        // stays as it is rather than reading past either list.
        const std::optional<Points> points = worldPoints(reference);
        if (points && points->size() == average.displacements->size())
            refit(average, *points);
    }
    return average;
}

AnatomicalStructureDeformation averageDeformations(const std::vector<AnatomicalStructureDeformation>& deformations,
                                                   const std::optional<std::vector<double>>& weights,
                                                   const AnatomicalStructure* reference)
{
    const std::size_t count = deformations.size();
    std::vector<ScaledIso3> globalParts;
    globalParts.reserve(count);
    for (const AnatomicalStructureDeformation& deformation : deformations)
        globalParts.push_back(deformation.globalPart);
    AnatomicalStructureDeformation average(averageScaledIso3(globalParts, weights));
    // The parts and keypoints below index the weights by input, so a mismatched list leaves with
    // the global part alone and no keyed entries.
    if (weights && weights->size() != count)
        return average;

    // Each input's parts, seen from the averaged global part.
    const ScaledIso3 inverse = average.globalPart.inverse();
    std::vector<ScaledIso3> relative;
    relative.reserve(count);
    // Entry i belongs to input i and is shared by all four kinds of parts below.
    for (const ScaledIso3& global : globalParts)
        relative.push_back(inverse * global);

    averagePointwiseParts(deformations, weights, relative, &AnatomicalStructureDeformation::meshDeformations,
                          &AnatomicalStructure::meshes, reference, average);
    averagePointwiseParts(deformations, weights, relative, &AnatomicalStructureDeformation::pointCloudDeformations,
                          &AnatomicalStructure::pointClouds, reference, average);
    averagePointwiseParts(deformations, weights, relative, &AnatomicalStructureDeformation::graphDeformations,
                          &AnatomicalStructure::graphs, reference, average);
    averagePointwiseParts(deformations, weights, relative, &AnatomicalStructureDeformation::splineDeformations,
                          &AnatomicalStructure::splines, reference, average);
    // Keypoints do not take `relative`: their positions and displacements are averaged as the
    // inputs store them.
    averageKeypoints(deformations, weights, average);
    return average;
}
}    // namespace Revududu
