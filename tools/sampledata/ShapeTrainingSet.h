#pragma once

#include "model/GenericASC.h"

#include <Eigen/Core>

#include <memory>
#include <string>
#include <vector>

namespace Revududu::SampleData
{
/// The training set of a linear shape model with known modes: the synthetic lumbar spine
/// (syntheticSpinePair().fixed) as mean shape, and collections made from it by planting three
/// modes of shape variation per vertebra.
///
/// Mode k of a vertebra moves every vertex along its normal by a smooth (quadratic) function
/// of its direction from the vertebra's centre; the modes are orthogonal to each other and to the similarity motions of
/// the vertebra (as displacement vectors of all vertices), so that a registration that takes
/// out position, orientation and size leaves them whole, and each has an RMS of 0.35 mm over
/// the vertices (so that every spine stays within the reach of the default mesh registration).
/// Training collection i adds Σ_k b_ik·u_k to each vertebra, the coefficients having
/// standard deviations 3, 2 and 1.2 over the set (centred and mutually orthogonal over the
/// samples, so that the planted modes are exactly the principal components), then moves the
/// whole collection by a random rigid pose (up to 8° and 8 mm) and adds Gaussian noise of
/// 0.05 mm to every vertex coordinate. Fixed seeds: the set is the same at every run.
struct ShapeTrainingSet
{
    std::unique_ptr<GenericASC> mean;
    std::vector<std::unique_ptr<GenericASC>> samples;
    /// Per vertebra (level name), the planted singular values σ_k = ‖u_k‖·‖b_k − mean(b_k)‖,
    /// in decreasing order.
    std::vector<std::pair<std::string, std::vector<double>>> plantedSingularValues;
    /// Per vertebra (in the mean's order), the planted modes as displacement vectors of all its
    /// mesh's vertices (x, y, z of vertex 0, then vertex 1, ...), each of length one: with the
    /// planted singular values, the components of the model that the set makes.
    std::vector<Eigen::MatrixXd> plantedModes;
};

ShapeTrainingSet shapeTrainingSet(int sampleCount = 20);

/// The planted singular values and the recipe as JSON text.
std::string shapeTrainingTruthJson(const ShapeTrainingSet& set);
}    // namespace Revududu::SampleData
