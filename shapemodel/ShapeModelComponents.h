#pragma once

#include <Eigen/Core>

#include <string>

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;

/// Whether the collection is a linear shape model: its own deformation store, or that of one of
/// its structures, holds a key beginning with "pca_" (case-sensitive), the key of a model
/// component.
bool hasShapeModelComponents(const AnatomicalStructureCollection& collection);

/// Writes the components of one mesh of the structure as its model: column i of `components`
/// (x, y, z of vertex 0, then vertex 1, ..., mm) becomes the deformation entry "pca_<i>" (index
/// in decimal without leading zeros), an identity global transform with one pointwise
/// deformation under `meshKey` (identity transform, the column's displacements), whose value
/// it replaces, and the entry's attribute "singular_value" is set to singularValues(i).
/// Components of another mesh written before under the same keys are thus replaced.
///
/// Logs, per component, "Singular value <i> is <σ>" and the share of the variance
/// (Σ singularValues²) it explains, alone and with the components before it.
void writeShapeModelComponents(AnatomicalStructure& structure, const std::string& meshKey,
                               const Eigen::MatrixXd& components, const Eigen::VectorXd& singularValues);
}    // namespace Revududu
