#include "platform/algorithms/ParametricImageRegistration.h"

#include "platform/algorithms/AffineParameterization.h"
#include "platform/algorithms/ImagePyramid.h"
#include "platform/algorithms/NormalizedCrossCorrelation.h"
#include "platform/algorithms/SimilarityMeasureFactory.h"
#include "platform/core/Log.h"
#include "platform/core/Progress.h"
#include "platform/optimization/BobyqaSearch.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace Revududu
{
namespace
{
constexpr std::string_view parametricRegistrationLogCategory = "Algorithms.ImageRegistration";
// What the optimiser sees where the images cannot be compared: worse than any similarity.
constexpr double noComparison = 2.0;
// The smallest share of the fixed voxels that must see the moving image.
constexpr double minimumOverlapShare = 0.01;

const SharedImage* firstImage(const SharedImageSet* set)
{
    return set ? set->get(0) : nullptr;
}

/// Channel 0 of a weight image at its voxel centres; no voxel for an image without a memory
/// copy.
ScalarGrid weightGrid(const SharedImage& image)
{
    const ImagePyramid pyramid(image, 1);
    return pyramid.empty() ? ScalarGrid() : pyramid.level(0);
}

/// The fixed side's weight at every voxel of each level: the fixed weight image there, times
/// 0/1 by the mask. Empty when neither is given.
std::vector<std::vector<float>> fixedLevelWeights(const ImagePyramid& fixed, const ScalarGrid* weight, const Mask* mask)
{
    std::vector<std::vector<float>> levels;
    if (!weight && !mask)
        return levels;
    for (int l = 0; l < fixed.size(); ++l)
    {
        const ScalarGrid& level = fixed.level(l);
        std::vector<float> values(level.voxelCount(), 1.0f), inside;
        if (weight)
            weight->resample(level, weight->pixelToWorld.inverse() * level.pixelToWorld, values, inside);
        if (mask)
        {
            std::size_t i = 0;
            for (int z = 0; z < level.dims.z(); ++z)
                for (int y = 0; y < level.dims.y(); ++y)
                    for (int x = 0; x < level.dims.x(); ++x, ++i)
                        if (!mask->contains((level.pixelToWorld * Eigen::Vector4d(x, y, z, 1)).head<3>()))
                            values[i] = 0.0f;
        }
        levels.push_back(std::move(values));
    }
    return levels;
}
}    // namespace

/// The state of the search while it runs: the motion found so far (in the parameterisation's
/// own units) and the level being compared.
struct ParametricImageRegistration::LevelSearch
{
    const AffineParameterization& parameterization;
    const SimilarityMeasure& measure;
    std::vector<double> parameters;

    /// Polled at every evaluation; a cancel stops the optimiser of the level.
    Progress::Task& task;
    bool cancelled = false;

    const ScalarGrid* fixed = nullptr;
    const ScalarGrid* moving = nullptr;
    std::vector<double> scales{};
    std::vector<float> resampled{};
    std::vector<float> weights{};

    /// The fixed side's weights per level (empty: none) and those of the current level.
    std::vector<std::vector<float>> fixedWeightLevels{};
    const std::vector<float>* fixedWeights = nullptr;
    /// The moving weight image and its voxels' placement in world before the trial motion.
    const ScalarGrid* movingWeight = nullptr;
    Eigen::Matrix4d movingWeightPlacement = Eigen::Matrix4d::Identity();
    std::vector<float> movingWeightValues{};
    std::vector<float> movingWeightInside{};

    void selectLevel(const ImagePyramid& fixedPyramid, const ImagePyramid& movingPyramid, int level)
    {
        fixed = &fixedPyramid.level(level);
        moving = &movingPyramid.level(level);
        fixedWeights = fixedWeightLevels.empty() ? nullptr : &fixedWeightLevels[std::size_t(level)];
    }

    std::size_t minimumOverlap() const
    {
        return std::max<std::size_t>(8, std::size_t(minimumOverlapShare * double(fixed->voxelCount())));
    }

    /// The cost at these parameters; `overlap` gets the number of fixed voxels that see the
    /// moving image.
    double evaluate(const std::vector<double>& at, std::size_t& overlap)
    {
        const Eigen::Matrix4d motion = parameterization.motion(at);
        const Eigen::Matrix4d fixedToMoving = moving->pixelToWorld.inverse() * motion.inverse() * fixed->pixelToWorld;
        overlap = moving->resample(*fixed, fixedToMoving, resampled, weights);
        if (fixedWeights || movingWeight)
        {
            if (movingWeight)
                movingWeight->resample(*fixed, (motion * movingWeightPlacement).inverse() * fixed->pixelToWorld,
                                       movingWeightValues, movingWeightInside);
            overlap = 0;
            for (std::size_t i = 0; i < weights.size(); ++i)
            {
                if (fixedWeights)
                    weights[i] *= (*fixedWeights)[i];
                if (movingWeight)
                    weights[i] *= movingWeightValues[i];
                overlap += weights[i] > 0.0f;
            }
        }
        return measure.cost({*fixed, resampled, weights});
    }

    /// The cost the optimiser minimises, at scaled parameters.
    double objective(const std::vector<double>& scaled)
    {
        std::vector<double> at(scaled.size());
        for (std::size_t i = 0; i < scaled.size(); ++i)
            at[i] = scaled[i] * scales[i];
        std::size_t overlap = 0;
        const double cost = evaluate(at, overlap);
        return overlap >= minimumOverlap() && std::isfinite(cost) ? cost : noComparison;
    }
};

ParametricImageRegistration::ParametricImageRegistration(SharedImageSet* fixed, SharedImageSet* moving)
    : m_fixed(fixed)
    , m_moving(moving)
    , m_measure(std::make_unique<NormalizedCrossCorrelation>())
    , m_measureMode(SimilarityMeasureFactory::NCC)
{
}

bool ParametricImageRegistration::setSimilarityMeasure(int mode)
{
    std::unique_ptr<SimilarityMeasure> measure = SimilarityMeasureFactory::create(mode);
    if (!measure)
        return false;
    m_measure = std::move(measure);
    m_measureMode = mode;
    return true;
}

void ParametricImageRegistration::setWeights(std::shared_ptr<const SharedImage> fixed,
                                             std::shared_ptr<const SharedImage> moving)
{
    m_fixedWeight = std::move(fixed);
    m_movingWeight = std::move(moving);
    const SharedImage* movingImage = firstImage(m_moving);
    m_movingPoseAtWeights = movingImage ? movingImage->matrixToWorld() : Eigen::Matrix4d::Identity();
}

ParametricImageRegistration::~ParametricImageRegistration() = default;

void ParametricImageRegistration::refine(const ImagePyramid& fixed, const ImagePyramid& moving, int level,
                                         LevelSearch& search) const
{
    search.selectLevel(fixed, moving, level);
    const double unit = search.fixed->spacing();
    search.scales = search.parameterization.scales(unit);

    // Bounds that no plausible motion reaches: a translation of the fixed image's size, half a
    // turn, a factor of two in scale, shears of 45°.
    const Eigen::Vector3d extent =
        (search.fixed->pixelToWorld.block<3, 3>(0, 0) * search.fixed->dims.cast<double>()).cwiseAbs();
    const std::size_t n = std::size_t(search.parameterization.size());
    std::vector<double> lower(n), upper(n), start(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double bound = i < 3 ? extent.norm() : i < 6 ? std::numbers::pi : i < 9 ? std::log(2.0) : 1.0;
        lower[i] = -bound / search.scales[i];
        upper[i] = bound / search.scales[i];
        start[i] = std::clamp(search.parameters[i] / search.scales[i], lower[i], upper[i]);
    }

    BobyqaSearch bobyqa;
    bobyqa.lower = lower;
    bobyqa.upper = upper;
    // The coarsest level looks far, finer levels polish: steps and tolerances in voxels.
    const bool coarsest = level == fixed.size() - 1;
    bobyqa.initialStep = coarsest ? 2.0 : 1.0;
    bobyqa.finalStep = level == 0 ? 0.01 : 0.05;
    bobyqa.maxEvaluations = int(60 * n);
    double best = 0.0;
    // The best point lands in `start` however the search ends; a cancel is checked by the
    // caller, the result's finiteness below.
    const auto cost = [&search](const std::vector<double>& x) { return search.objective(x); };
    const BobyqaSearch::End end = bobyqa.minimize(cost, start, best, [&search] { return search.task.wasCanceled(); });
    if (end == BobyqaSearch::End::Stopped)
        search.cancelled = true;
    for (std::size_t i = 0; i < n; ++i)
        search.parameters[i] = start[i] * search.scales[i];
}

void ParametricImageRegistration::compute()
{
    setStatus(Error);
    m_motion = Eigen::Matrix4d::Identity();
    const SharedImage* fixedImage = firstImage(m_fixed);
    const SharedImage* movingImage = firstImage(m_moving);
    const ImagePyramid fixed = fixedImage ? ImagePyramid(*fixedImage, levels) : ImagePyramid();
    if (fixed.empty())
    {
        Log::error(parametricRegistrationLogCategory, "The fixed image is empty");
        return;
    }
    const ImagePyramid moving = movingImage ? ImagePyramid(*movingImage, levels) : ImagePyramid();
    if (moving.empty())
    {
        Log::error(parametricRegistrationLogCategory, "The moving image is empty");
        return;
    }

    const ImageDescriptorWorld grid = fixedImage->descriptorWorld();
    const Eigen::Vector3d centre = (grid.matrixToWorld * Eigen::Vector4d(0, 0, 0, 1)).head<3>();
    const AffineParameterization parameterization(m_affine, centre, 0.5 * grid.extent().norm());
    const int coarsest = std::min(fixed.size(), moving.size()) - 1;
    Progress::Task task(progress(), coarsest + 1, "Image registration");
    LevelSearch search{parameterization, *m_measure, std::vector<double>(std::size_t(parameterization.size()), 0.0),
                       task};

    const ScalarGrid fixedWeight = m_fixedWeight ? weightGrid(*m_fixedWeight) : ScalarGrid();
    const ScalarGrid movingWeight = m_movingWeight ? weightGrid(*m_movingWeight) : ScalarGrid();
    if ((m_fixedWeight && fixedWeight.voxelCount() == 0) || (m_movingWeight && movingWeight.voxelCount() == 0))
    {
        Log::error(parametricRegistrationLogCategory, "A weight image has no voxels in memory");
        return;
    }
    const std::shared_ptr<Mask> mask = m_fixed->mask(0);
    search.fixedWeightLevels = fixedLevelWeights(fixed, m_fixedWeight ? &fixedWeight : nullptr, mask.get());
    if (m_movingWeight)
    {
        search.movingWeight = &movingWeight;
        // The weight follows the moving image from where it stood when the weight was set.
        search.movingWeightPlacement =
            movingImage->matrixToWorld() * m_movingPoseAtWeights.inverse() * movingWeight.pixelToWorld;
    }
    search.selectLevel(fixed, moving, coarsest);
    std::size_t overlap = 0;
    const double initialCost = search.evaluate(search.parameters, overlap);
    if (overlap < search.minimumOverlap())
    {
        Log::error(parametricRegistrationLogCategory, "The fixed and the moving image do not overlap");
        return;
    }
    if (!std::isfinite(initialCost))
    {
        Log::error(parametricRegistrationLogCategory, "The images cannot be compared: the similarity at the start is not a finite number");
        return;
    }

    for (int level = coarsest; level >= 0 && !search.cancelled; --level)
    {
        task.setCurrentStep(coarsest - level);
        refine(fixed, moving, level, search);
    }
    if (search.cancelled)
    {
        Log::error(parametricRegistrationLogCategory, "The registration was cancelled");
        return;
    }
    task.setCurrentStep(task.steps());

    const Eigen::Matrix4d motion = parameterization.motion(search.parameters);
    const double finalCost = search.evaluate(search.parameters, overlap);
    if (!motion.allFinite() || !(motion.block<3, 3>(0, 0).determinant() > 0.0) || !std::isfinite(finalCost))
    {
        Log::error(parametricRegistrationLogCategory, "The registration result is not a finite motion");
        return;
    }

    for (int i = 0; i < m_moving->size(); ++i)
    {
        SharedImage* image = m_moving->get(i);
        image->setMatrixToWorld(motion * image->matrixToWorld());
    }
    m_motion = motion;
    m_moving->signalTransformationChanged.emitSignal(m_moving);
    setStatus(Success);
}
}    // namespace Revududu
