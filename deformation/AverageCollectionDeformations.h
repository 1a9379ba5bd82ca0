#pragma once

#include "deformation/ASCDeformation.h"

#include <optional>
#include <vector>

namespace Revududu
{
class AnatomicalStructureCollection;

/// The weighted mean of collection deformations (world coordinates, mm).
///
/// The linear part is averageScaledIso3 of the inputs' linear parts with the weights. Every
/// identifier that any input has an entry for gets the structure-level average (see
/// AverageStructureDeformations.h) of the inputs' entries, an input without one contributing
/// the identity with its weight, re-fitted to the structure of `reference` with that identifier
/// when a reference collection is given. Weights, when given, hold one value per input and are
/// not normalised. No input logs the warning "Attempted to average zero deformations, returning
/// identity" and gives the identity without a centre.
///
/// The inputs must not be null; they and the reference are only read.
ASCDeformation averageDeformations(const std::vector<const ASCDeformation*>& deformations,
                                   const std::optional<std::vector<double>>& weights,
                                   const AnatomicalStructureCollection* reference);
/// The same over the elements of the vector, in order.
ASCDeformation averageDeformations(const std::vector<ASCDeformation>& deformations,
                                   const std::optional<std::vector<double>>& weights,
                                   const AnatomicalStructureCollection* reference);
}    // namespace Revududu
