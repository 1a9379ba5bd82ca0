/*
 * Registers paired images by estimating one displacement field that all pairs share. compute()
 * checks the settings and inputs, picks or creates the dense deformation on the second set's
 * current image, and reads its starting displacement. correctionOnLevels() then refines a
 * correction from coarse to fine grids, keeping it apart from that start. The sum of both is
 * written back to the deformation after it proves finite. A failure before that point leaves the
 * stored displacements as they were.
 */
#include "platform/algorithms/DemonsImageRegistration.h"

#include "platform/algorithms/DemonsLevel.h"
#include "platform/algorithms/ForEachVoxel.h"
#include "platform/core/HostJournal.h"
#include "platform/core/Log.h"
#include "platform/core/Progress.h"
#include "platform/core/PropertiesIO.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>

#include <cmath>
#include <string>

namespace Revududu
{
namespace
{
constexpr const char* demonsLogCategory = "DemonsImageRegistration";
/// The automatic level count keeps this many voxels along the shortest axis.
constexpr int smallestLevelSize = 16;
constexpr int automaticLevelsAtMost = 3;

// Adds levels while the next one keeps the shortest axis long enough, ignoring axes of one voxel.
// A shortest axis of 40 allows 2 levels, since halving gives 20 but quartering gives 10; 64 allows
// 3, since (64 + 3) >> 2 is 16. If all axes have one voxel the answer is 1.
int automaticLevels(const Eigen::Vector3i& dims)
{
    int shortest = 0;
    for (int a = 0; a < 3; ++a)
        if (dims[a] > 1)
            shortest = shortest == 0 ? dims[a] : std::min(shortest, dims[a]);
    int levels = 1;
    while (levels < automaticLevelsAtMost && (shortest + (1 << levels) - 1) >> levels >= smallestLevelSize)
        ++levels;
    return levels;
}

/// Every channel of `volume` at the voxel centres of `grid`; `outside` beyond its extent.
std::vector<std::vector<float>> sampleOnGrid(const SampledVolume& volume, const FieldGrid& grid, float outside)
{
    std::vector<std::vector<float>> channels(std::size_t(volume.channels()), std::vector<float>(grid.voxels()));
    forEachVoxel(grid, [&](std::size_t i, const Eigen::Vector3d& voxel) {
        SampledVolume::Stencil stencil{};
        // The stencil depends on the position alone, so it is found once per voxel and reused for
        // each channel.
        const bool inside = volume.stencil((grid.pixelToWorld * voxel.homogeneous()).head<3>(), stencil);
        for (int c = 0; c < volume.channels(); ++c)
            channels[std::size_t(c)][i] = inside ? volume.sample(stencil, c) : outside;
    });
    return channels;
}

/// The displacement image of a dense deformation, when it holds three single-precision
/// channels in memory.
TypedImage<float>* displacementValues(GlDenseDeformation& field)
{
    SharedImage& image = field.displacementField();
    // The cast gives null both for a missing memory image and for another pixel type, so one test
    // covers both.
    auto* values = dynamic_cast<TypedImage<float>*>(image.mem());
    if (!values || values->descriptor().channels < 3 || values->descriptor().numberOfElements() == 0)
        return nullptr;
    return values;
}

FieldGrid gridOf(const SharedImage& image)
{
    const ImageDescriptorWorld d = image.descriptorWorld();
    return {d.dimensions(), d.pixelToWorldMatrix()};
}

// Splits interleaved channels into the three component arrays and undoes the intensity mapping.
// The image must hold as many voxels as the grid, in the same order, since both are walked with
// one index.
DisplacementField readField(const TypedImage<float>& image, const FieldGrid& grid)
{
    DisplacementField field(grid);
    const ImageDescriptor& d = image.descriptor();
    const std::size_t channels = std::size_t(d.channels);
    for (int a = 0; a < 3; ++a)
    {
        std::vector<float>& component = field.component(a);
        for (std::size_t i = 0; i < component.size(); ++i)
            component[i] = float(double(image.pointer()[i * channels + std::size_t(a)]) / d.scale - d.shift);
    }
    return field;
}

// The inverse of readField(): with shift 5 and scale 2, a displacement of 1.5 is stored as (1.5 +
// 5) * 2 = 13, which reads back as 13 / 2 - 5 = 1.5. Channels past the third are left untouched.
void writeField(const DisplacementField& field, TypedImage<float>& image)
{
    const ImageDescriptor& d = image.descriptor();
    const std::size_t channels = std::size_t(d.channels);
    for (int a = 0; a < 3; ++a)
    {
        const std::vector<float>& component = field.component(a);
        for (std::size_t i = 0; i < component.size(); ++i)
            image.pointer()[i * channels + std::size_t(a)] = float((double(component[i]) + d.shift) * d.scale);
    }
}

/// The images of both sets, pair by pair, or none after logging why not.
std::optional<std::vector<DemonsImageRegistration::ImagePair>> readPairs(const SharedImageSet& first,
                                                                         const SharedImageSet& second)
{
    if (first.size() == 0 || second.size() == 0)
    {
        Log::error(demonsLogCategory, "An image set holds no image");
        return std::nullopt;
    }
    // Pairs are formed by index, so unequal counts would leave images without a partner.
    if (first.size() != second.size())
    {
        Log::error(demonsLogCategory, "The image sets hold different numbers of images");
        return std::nullopt;
    }
    std::vector<DemonsImageRegistration::ImagePair> pairs;
    for (int i = 0; i < first.size(); ++i)
    {
        std::optional<SampledVolume> a = SampledVolume::fromImage(*first.get(i));
        std::optional<SampledVolume> b = SampledVolume::fromImage(*second.get(i));
        if (!a || !b)
        {
            // When both images are unreadable the message names the first set, because `a` alone
            // decides the wording.
            Log::error(demonsLogCategory, "Image " + std::to_string(i) + " of the " + (a ? "second" : "first") +
                     " set has no voxels in memory of a known pixel type with a positive spacing");
            return std::nullopt;
        }
        if (a->channels() != b->channels())
        {
            Log::error(demonsLogCategory, "Images " + std::to_string(i) + " of the two sets differ in channel count");
            return std::nullopt;
        }
        pairs.push_back({std::move(*a), std::move(*b)});
    }
    return pairs;
}
}    // namespace

DemonsImageRegistration::DemonsImageRegistration(SharedImageSet* first, SharedImageSet* second,
                                                 bool startFromAttachedField)
    : m_first(first)
    , m_second(second)
    , m_startFromAttachedField(startFromAttachedField)
{
}

DemonsImageRegistration::~DemonsImageRegistration() = default;

void DemonsImageRegistration::recordConfiguration() const
{
    Properties settings;
    configuration(&settings);
    // Parameters without a value are dropped, so the record lists just those that were set or have
    // a default.
    for (const std::string& name : settings.paramNames())
        if (settings.paramValue(name)->shape == Properties::Value::Shape::Empty)
            settings.removeParam(name);
    // These two do not come from configuration(), so they are added by hand; for the weight image
    // just its presence is noted.
    settings.setParam("startFromAttachedField", m_startFromAttachedField);
    settings.setParam("weightImage", m_weightImage != nullptr);
    HostJournal::record(demonsLogCategory, PropertiesIO::toJSONString(settings, -1).value_or(""));
}

// Logs the first rule that is broken and returns false. An unset numLevels is allowed and leaves
// the count to correctionOnLevels().
bool DemonsImageRegistration::settingsHoldMeanings() const
{
    const int levels = numLevels.value().value_or(0);
    if (numLevels.value() && levels < 1)
        Log::error(demonsLogCategory, "numLevels must be at least 1");
    else if (minLevel.value() < 1 || (numLevels.value() && minLevel.value() > levels))
        Log::error(demonsLogCategory, "minLevel must be at least 1 and at most numLevels");
    else if (!(alpha.value() > 0.0) || !std::isfinite(alpha.value()))
        Log::error(demonsLogCategory, "alpha must be positive and finite");
    else if (iterationsPerLevel.value() < 0)
        Log::error(demonsLogCategory, "iterationsPerLevel must not be negative");
    else if (int(forceMode.value()) < 0 || int(forceMode.value()) > 2 || int(regularisation.value()) < 0 ||
             int(regularisation.value()) > 3 || int(intensityNormalisation.value()) < 0 ||
             int(intensityNormalisation.value()) > 1 || int(borderRule.value()) < 0 || int(borderRule.value()) > 1)
        Log::error(demonsLogCategory, "A force mode, regularisation, intensity normalisation or border rule has no meaning");
    else
        return true;
    return false;
}

// Runs the levels from coarsest to minLevel, each starting from the correction of the level
// before, and returns the result on the full field grid. It gives nothing when the images do not
// overlap or the user cancels; both cases are logged here, so the caller just returns.
std::optional<DisplacementField> DemonsImageRegistration::correctionOnLevels(const std::vector<ImagePair>& pairs,
                                                                             const SampledVolume* weightVolume,
                                                                             const FieldGrid& grid,
                                                                             const DisplacementField& start) const
{
    DemonsLevel::Settings settings;
    settings.force = forceMode.value();
    settings.alpha = alpha.value();
    settings.smoothUpdate = regularisation.value() == Regularisation::SmoothUpdate ||
                            regularisation.value() == Regularisation::SmoothUpdateAndField;
    settings.smoothField = regularisation.value() == Regularisation::SmoothField ||
                           regularisation.value() == Regularisation::SmoothUpdateAndField;
    const bool zeroBorder = borderRule.value() == BorderRule::ZeroAtBorder;
    settings.diffeomorphic = diffeomorphicUpdate.value();
    const std::vector<double>& weights = imageWeights.value();

    // The automatic count is raised to minLevel if needed, so at least one level runs and
    // `correction` holds a value after the loop.
    const int coarsest = numLevels.value() ? *numLevels.value() : std::max(automaticLevels(grid.dims), minLevel.value());
    // Progress counts iterations over all levels: levels 3 to 1 with 20 iterations each make 60
    // steps, and level 2 starts at step 20.
    Progress::Task task(progress(), (coarsest - minLevel.value() + 1) * iterationsPerLevel.value(), "Demons registration");
    const double meanSpacing = grid.spacing().mean();
    std::optional<DisplacementField> correction;
    for (int level = coarsest; level >= minLevel.value(); --level)
    {
        // Levels 1, 2 and 3 divide the grid by 1, 2 and 4.
        const int factor = 1 << (level - 1);
        const FieldGrid levelGrid = grid.coarsened(factor);
        // Coarser levels see the images through a Gaussian that keeps them from aliasing.
        const double sigma = level > 1 ? 0.5 * std::sqrt(double(factor * factor - 1)) * meanSpacing : 0.0;
        std::vector<SampledVolume> smoothed;
        // The level pairs keep pointers into this vector, so it must not reallocate while it
        // fills. Two volumes per pair is the most that seenAtLevel() adds.
        smoothed.reserve(2 * pairs.size());
        auto seenAtLevel = [&](const SampledVolume& image) -> const SampledVolume& {
            if (sigma <= 0.0)
                return image;
            // Smooths a copy, because finer levels need the unsmoothed volume again. At factor 2
            // sigma is about 0.87 mean spacings, at factor 4 about 1.94.
            smoothed.push_back(image);
            smoothed.back().smooth(sigma);
            return smoothed.back();
        };
        std::vector<DemonsLevel::Pair> levelPairs;
        for (std::size_t i = 0; i < pairs.size(); ++i)
        {
            const SampledVolume& first = seenAtLevel(pairs[i].first);
            const SampledVolume& second = seenAtLevel(pairs[i].second);
            // The first image is sampled onto the level grid once, with NaN marking voxels beyond
            // its extent. The second is handed over as a volume by pointer, so `pairs` and
            // `smoothed` must outlive the level. Without given weights each pair counts 1.
            levelPairs.push_back({sampleOnGrid(first, levelGrid, NAN), &second, weights.empty() ? 1.0 : weights[i]});
        }
        // Just channel 0 of the weight image is used, and voxels beyond its extent weigh nothing.
        // An empty vector stands for no weight image.
        std::vector<float> voxelWeights = weightVolume ? sampleOnGrid(*weightVolume, levelGrid, 0.0f)[0] : std::vector<float>();
        // The coarser correction seeds this level; the coarsest one begins at zero.
        DisplacementField levelCorrection = correction ? correction->resampledTo(levelGrid) : DisplacementField(levelGrid);
        // The rule holds the field grid's outermost voxels. A coarser level's outermost voxels
        // reach several field voxels inwards, and holding them there would drag a band along
        // the border, as wide as the coarsest voxel, back towards the start.
        settings.zeroBorder = zeroBorder && level == 1;
        // The start is resampled from the full grid at each level rather than from the previous
        // level, so it does not lose detail from one level to the next.
        DemonsLevel demons(levelGrid, std::move(levelPairs), std::move(voxelWeights), start.resampledTo(levelGrid),
                           std::move(levelCorrection), settings);
        // Overlap is tested once, before the first iteration; a zero from warp() on the coarsest
        // grid ends the registration.
        if (level == coarsest && demons.warp() == 0)
        {
            Log::error(demonsLogCategory, "The images do not overlap on the field grid");
            return std::nullopt;
        }
        for (int iteration = 0; iteration < iterationsPerLevel.value(); ++iteration)
        {
            task.setCurrentStep((coarsest - level) * iterationsPerLevel.value() + iteration);
            // Cancelling is noticed between iterations and discards the correction gathered so
            // far.
            if (task.wasCanceled())
            {
                Log::error(demonsLogCategory, "The registration was cancelled");
                return std::nullopt;
            }
            demons.iterate();
        }
        correction = demons.correction();
    }
    task.setCurrentStep(task.steps());
    // When minLevel is 1 the last level already has the field's grid and needs no resampling. With
    // minLevel 2 it ends on half the voxels per axis and is interpolated up below.
    if (correction->grid().dims == grid.dims)
        return correction;
    DisplacementField onGrid = correction->resampledTo(grid);
    // The border rule was switched off on the coarser levels, so a run that stops before level 1
    // has to apply it here.
    if (zeroBorder)
        onGrid.zeroBorder();
    return onGrid;
}

// Checks run from cheap to costly, and the deformation is changed last. Each return before the end
// leaves the status at Error and no result in m_deformation.
void DemonsImageRegistration::compute()
{
    m_deformation.reset();
    setStatus(Error);
    recordConfiguration();
    if (!settingsHoldMeanings())
        return;
    if (!m_first || !m_second)
        return Log::error(demonsLogCategory, "Both image sets must be given");
    std::optional<std::vector<ImagePair>> pairs = readPairs(*m_first, *m_second);
    if (!pairs)
        return;
    const std::vector<double>& weights = imageWeights.value();
    if (!weights.empty() && weights.size() != pairs->size())
        return Log::error(demonsLogCategory, "There must be one image weight per image pair");
    // The negated test also catches NaN. Zero is a valid weight.
    for (double w : weights)
        if (!(w >= 0.0) || !std::isfinite(w))
            return Log::error(demonsLogCategory, "Image weights must be finite and not negative");
    std::optional<SampledVolume> weightVolume;
    // The assignment inside the condition is intended: the volume is read just when a weight image
    // is set, and an empty result is an error.
    if (m_weightImage && !(weightVolume = SampledVolume::fromImage(*m_weightImage)))
        return Log::error(demonsLogCategory, "The weight image has no voxels in memory of a known pixel type with a positive spacing");

    // The field: the attached dense deformation, or a new one on the current second image.
    SharedImage& target = *m_second->get(-1);
    std::shared_ptr<GlDenseDeformation> field = std::dynamic_pointer_cast<GlDenseDeformation>(target.deformation());
    // A deformation of another kind is refused rather than replaced.
    if (target.deformation() && !field)
        return Log::error(demonsLogCategory, "The deformation of the second set's current image is not a dense deformation");
    // A new field stays unattached until the registration succeeds, so a failure leaves the target
    // without a deformation.
    if (!field)
        field = std::make_shared<GlDenseDeformation>(target.descriptorWorld());
    TypedImage<float>* fieldValues = displacementValues(*field);
    if (!fieldValues)
        return Log::error(demonsLogCategory, "The dense deformation's displacement field must hold three single-precision channels in memory");
    const FieldGrid grid = gridOf(field->displacementField());
    // Tells an existing deformation from one made above: for a new one the target still has none,
    // so the comparison is false.
    const bool attached = target.deformation() == field;
    // The start is zero for a new field, and also for an attached one unless the constructor asked
    // to start from it; in that case the old displacements are replaced, not extended.
    const DisplacementField start = attached && m_startFromAttachedField ? readField(*fieldValues, grid) : DisplacementField(grid);

    if (intensityNormalisation.value() == IntensityNormalisation::Standardise)
        for (auto& [first, second] : *pairs)
        {
            first.standardise();
            second.standardise();
        }
    std::optional<DisplacementField> correction =
        correctionOnLevels(*pairs, weightVolume ? &*weightVolume : nullptr, grid, start);
    if (!correction)
        return;
    DisplacementField result = start;
    // Start and correction are added voxel by voxel, not composed; both lie on the field grid, as
    // add() requires.
    result.add(*correction);
    // Tested before writing, so a diverged result never reaches an attached deformation.
    if (!result.allFinite())
        return Log::error(demonsLogCategory, "The registration gave a displacement that is not finite");
    writeField(result, *fieldValues);
    // The values were written straight into the memory image, so the shared image has to be told
    // that its memory copy changed.
    field->displacementField().setDirtyMem();
    // An attached field was updated in place and needs no second attachment.
    if (!attached)
        target.setDeformation(field);
    m_deformation = std::move(field);
    setStatus(Success);
}
}    // namespace Revududu
