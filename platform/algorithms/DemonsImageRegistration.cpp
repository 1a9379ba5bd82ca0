#include "platform/algorithms/DemonsImageRegistration.h"

#include "platform/algorithms/DemonsLevel.h"
#include "platform/algorithms/WorthThreads.h"
#include "platform/core/HostJournal.h"
#include "platform/core/Log.h"
#include "platform/core/PropertiesIO.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <cmath>
#include <string>

namespace Revududu
{
namespace
{
constexpr const char* category = "DemonsImageRegistration";
/// The automatic level count keeps this many voxels along the shortest axis.
constexpr int smallestLevelSize = 16;
constexpr int automaticLevelsAtMost = 3;

void logError(const std::string& text)
{
    Log::log(Log::Error, category, text);
}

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
    const Eigen::Vector3i& n = grid.dims;
#pragma omp parallel for schedule(static) if (worthThreads(grid.voxels()))
    for (int z = 0; z < n.z(); ++z)
        for (int y = 0; y < n.y(); ++y)
        {
            std::size_t i = (std::size_t(z) * std::size_t(n.y()) + std::size_t(y)) * std::size_t(n.x());
            for (int x = 0; x < n.x(); ++x, ++i)
            {
                SampledVolume::Stencil stencil{};
                const bool inside = volume.stencil((grid.pixelToWorld * Eigen::Vector4d(x, y, z, 1.0)).head<3>(), stencil);
                for (int c = 0; c < volume.channels(); ++c)
                    channels[std::size_t(c)][i] = inside ? volume.sample(stencil, c) : outside;
            }
        }
    return channels;
}

/// The displacement image of a dense deformation, when it holds three single-precision
/// channels in memory.
TypedImage<float>* displacementValues(GlDenseDeformation& field)
{
    SharedImage& image = field.displacementField();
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

DemonsField readField(const TypedImage<float>& image, const FieldGrid& grid)
{
    DemonsField field(grid);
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

void writeField(const DemonsField& field, TypedImage<float>& image)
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
std::optional<std::vector<std::pair<SampledVolume, SampledVolume>>> readPairs(const SharedImageSet& first,
                                                                            const SharedImageSet& second)
{
    if (first.size() == 0 || second.size() == 0)
    {
        logError("An image set holds no image");
        return std::nullopt;
    }
    if (first.size() != second.size())
    {
        logError("The image sets hold different numbers of images");
        return std::nullopt;
    }
    std::vector<std::pair<SampledVolume, SampledVolume>> pairs;
    for (int i = 0; i < first.size(); ++i)
    {
        std::optional<SampledVolume> a = SampledVolume::fromImage(*first.get(i));
        std::optional<SampledVolume> b = SampledVolume::fromImage(*second.get(i));
        if (!a || !b)
        {
            logError("Image " + std::to_string(i) + " of the " + (a ? "second" : "first") +
                     " set has no voxels in memory of a known pixel type with a positive spacing");
            return std::nullopt;
        }
        if (a->channels() != b->channels())
        {
            logError("Images " + std::to_string(i) + " of the two sets differ in channel count");
            return std::nullopt;
        }
        pairs.emplace_back(std::move(*a), std::move(*b));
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
    for (const std::string& name : settings.paramNames())
        if (settings.paramValue(name)->shape == Properties::Value::Shape::Empty)
            settings.removeParam(name);
    settings.setParam("startFromAttachedField", m_startFromAttachedField);
    settings.setParam("weightImage", m_weightImage != nullptr);
    HostJournal::record(category, PropertiesIO::toJSONString(settings, -1).value_or(""));
}

bool DemonsImageRegistration::cancellationRequested() const
{
    // CANCELLATION POINT: polled once per iteration. The host's progress sink will answer here
    // whether the user asked to stop; until it offers that, a run is never cancelled.
    return false;
}

void DemonsImageRegistration::compute()
{
    m_deformation.reset();
    setStatus(Error);
    recordConfiguration();

    const int levels = numLevels.value().value_or(0);
    if (numLevels.value() && levels < 1)
        return logError("numLevels must be at least 1");
    if (minLevel.value() < 1 || (numLevels.value() && minLevel.value() > levels))
        return logError("minLevel must be at least 1 and at most numLevels");
    if (!(alpha.value() > 0.0) || !std::isfinite(alpha.value()))
        return logError("alpha must be positive and finite");
    if (iterationsPerLevel.value() < 0)
        return logError("iterationsPerLevel must not be negative");
    if (int(forceMode.value()) < 0 || int(forceMode.value()) > 2 || int(regularisation.value()) < 0 ||
        int(regularisation.value()) > 3 || int(intensityNormalisation.value()) < 0 ||
        int(intensityNormalisation.value()) > 1 || int(borderRule.value()) < 0 || int(borderRule.value()) > 1)
        return logError("A force mode, regularisation, intensity normalisation or border rule has no meaning");
    if (!m_first || !m_second)
        return logError("Both image sets must be given");

    std::optional<std::vector<std::pair<SampledVolume, SampledVolume>>> pairs = readPairs(*m_first, *m_second);
    if (!pairs)
        return;
    const std::vector<double>& weights = imageWeights.value();
    if (!weights.empty() && weights.size() != pairs->size())
        return logError("There must be one image weight per image pair");
    for (double w : weights)
        if (!(w >= 0.0) || !std::isfinite(w))
            return logError("Image weights must be finite and not negative");
    std::optional<SampledVolume> weightVolume;
    if (m_weightImage && !(weightVolume = SampledVolume::fromImage(*m_weightImage)))
        return logError("The weight image has no voxels in memory of a known pixel type with a positive spacing");

    // The field: the attached dense deformation, or a new one on the current second image.
    SharedImage& target = *m_second->get(-1);
    std::shared_ptr<GlDenseDeformation> field = std::dynamic_pointer_cast<GlDenseDeformation>(target.deformation());
    if (target.deformation() && !field)
        return logError("The deformation of the second set's current image is not a dense deformation");
    TypedImage<float>* fieldValues = field ? displacementValues(*field) : nullptr;
    if (field && !fieldValues)
        return logError("The dense deformation's displacement field must hold three single-precision channels in memory");
    const FieldGrid grid = field ? gridOf(field->displacementField()) : gridOf(target);
    const DemonsField start = field && m_startFromAttachedField ? readField(*fieldValues, grid) : DemonsField(grid);

    if (intensityNormalisation.value() == IntensityNormalisation::Standardise)
        for (auto& [a, b] : *pairs)
        {
            a.standardise();
            b.standardise();
        }

    DemonsLevel::Settings settings;
    settings.force = forceMode.value();
    settings.alpha = alpha.value();
    settings.smoothUpdate = regularisation.value() == Regularisation::SmoothUpdate ||
                            regularisation.value() == Regularisation::SmoothUpdateAndField;
    settings.smoothField = regularisation.value() == Regularisation::SmoothField ||
                           regularisation.value() == Regularisation::SmoothUpdateAndField;
    settings.zeroBorder = borderRule.value() == BorderRule::ZeroAtBorder;
    settings.diffeomorphic = diffeomorphicUpdate.value();

    const int coarsest = numLevels.value() ? levels : std::max(automaticLevels(grid.dims), minLevel.value());
    const double meanSpacing = grid.spacing().mean();
    std::optional<DemonsField> correction;
    bool overlapChecked = false;
    for (int level = coarsest; level >= minLevel.value(); --level)
    {
        const int factor = 1 << (level - 1);
        const FieldGrid levelGrid = grid.coarsened(factor);
        const double sigma = level > 1 ? 0.5 * std::sqrt(double(factor * factor - 1)) * meanSpacing : 0.0;
        std::vector<SampledVolume> seconds;
        seconds.reserve(pairs->size());
        std::vector<DemonsLevel::Pair> levelPairs;
        for (std::size_t i = 0; i < pairs->size(); ++i)
        {
            SampledVolume a = (*pairs)[i].first;
            a.smooth(sigma);
            seconds.push_back((*pairs)[i].second);
            seconds.back().smooth(sigma);
            levelPairs.push_back({sampleOnGrid(a, levelGrid, NAN), &seconds.back(), weights.empty() ? 1.0 : weights[i]});
        }
        std::vector<float> voxelWeights = weightVolume ? sampleOnGrid(*weightVolume, levelGrid, 0.0f)[0] : std::vector<float>();
        DemonsField levelCorrection = correction ? correction->resampledTo(levelGrid) : DemonsField(levelGrid);
        DemonsLevel demons(levelGrid, std::move(levelPairs), std::move(voxelWeights), start.resampledTo(levelGrid),
                           std::move(levelCorrection), settings);
        if (!overlapChecked && demons.warp() == 0)
            return logError("The images do not overlap on the field grid");
        overlapChecked = true;
        for (int iteration = 0; iteration < iterationsPerLevel.value(); ++iteration)
        {
            if (cancellationRequested())
                return logError("The registration was cancelled");
            demons.iterate();
        }
        correction = demons.correction();
    }

    DemonsField result = start;
    result.add(correction->grid().dims == grid.dims ? *correction : correction->resampledTo(grid));
    if (!result.allFinite())
        return logError("The registration gave a displacement that is not finite");
    if (!field)
    {
        ImageDescriptor layout(PixelType::Float, grid.dims, 3);
        layout.setSpacing(grid.spacing(), true);
        field = std::make_shared<GlDenseDeformation>(ImageDescriptorWorld(layout, target.matrixToWorld()));
        fieldValues = displacementValues(*field);
        target.setDeformation(field);
    }
    writeField(result, *fieldValues);
    field->displacementField().setDirtyMem();
    m_deformation = std::move(field);
    setStatus(Success);
}
}    // namespace Revududu
