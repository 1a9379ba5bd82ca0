/*
 * Stores principal components on a structure as deformation entries and recognises a collection
 * that holds such entries. The key prefix "pca_" links the two: the writer numbers its keys from 0
 * in column order, and the test looks for the prefix alone, first on the collection itself and
 * then on its structures.
 */
#include "shapemodel/ShapeModelComponents.h"

#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <sstream>

namespace Revududu
{
namespace
{
bool hasComponentKey(const AnatomicalStructure& structure)
{
    const auto& deformations = structure.deformations();
    return std::any_of(deformations.begin(), deformations.end(),
                       [](const auto& entry) { return entry.first.starts_with("pca_"); });
}

/// The default stream formatting the messages give numbers in.
std::string streamed(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}
}    // namespace

bool hasShapeModelComponents(const AnatomicalStructureCollection& collection)
{
    if (hasComponentKey(collection))
        return true;
    const std::vector<const AnatomicalStructure*> structures = collection.anatomicalStructures();
    return std::any_of(structures.begin(), structures.end(),
                       [](const AnatomicalStructure* structure) { return hasComponentKey(*structure); });
}

void writeShapeModelComponents(AnatomicalStructure& structure, const std::string& meshKey,
                               const Eigen::MatrixXd& components, const Eigen::VectorXd& singularValues)
{
    // Summed over all singular values, also those without a kept component. With singular values 3
    // and 1 and one component, the total is 10 and the cumulative share ends at 90%, not 100%.
    const double totalVariance = singularValues.squaredNorm();
    double cumulativeVariance = 0.0;
    for (Eigen::Index i = 0; i < components.cols(); ++i)
    {
        // Needs at least as many singular values as there are component columns.
        const double sigma = singularValues(i);
        Log::logLazily(Log::Info, "", [&] { return "Singular value " + std::to_string(i) + " is " + streamed(sigma); });
        // Three rows make one vertex, so 12 rows give 4 displacements, vertex 1 taking rows 3 to
        // 5.
        std::vector<Eigen::Vector3d> displacements(std::size_t(components.rows() / 3));
        for (std::size_t j = 0; j < displacements.size(); ++j)
            displacements[j] = components.col(i).segment<3>(3 * Eigen::Index(j));
        AnatomicalStructureDeformation component{ScaledIso3()};
        component.meshDeformations.emplace(meshKey,
                                           AnatomicalStructurePointwiseDeformation(ScaledIso3(), std::move(displacements)));
        // Only the keys from 0 to the column count less one are written; other entries of the
        // structure stay as they are.
        auto& entry = structure.deformations()["pca_" + std::to_string(i)];
        entry.replace(std::move(component));
        entry.modify([sigma](Properties& attributes) { attributes.setParam("singular_value", sigma); });

        // What a user choosing how many components to keep wants to see: the share of the
        // samples' variance each explains (sklearn's explained_variance_ratio_).
        cumulativeVariance += sigma * sigma;
        Log::logLazily(Log::Info, "", [&] {
            // Identical samples have no variance at all; the test then reports 0% instead of
            // dividing zero by zero.
            const auto percent = [&](double variance) { return totalVariance > 0 ? 100 * variance / totalVariance : 0.0; };
            return fmt::format("Component {} of {} {}: singular value {:.6g}, {:.2f}% of the variance, {:.2f}% cumulative",
                               i, structure.identifier(), meshKey, sigma, percent(sigma * sigma),
                               percent(cumulativeVariance));
        });
    }
}
}    // namespace Revududu
