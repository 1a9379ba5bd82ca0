#include "platform/algorithms/LabelToMeshAlgorithm.h"

#include "platform/algorithms/ChannelValues.h"
#include "platform/algorithms/LabelSurfaces.h"
#include "platform/algorithms/MarchingCubes.h"
#include "platform/algorithms/TaubinSmoothing.h"
#include "platform/algorithms/TypedImageVisit.h"
#include "platform/core/Log.h"
#include "platform/core/Progress.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <string>
#include <type_traits>

namespace Revududu
{
namespace
{
constexpr const char* labelToMeshLogCategory = "LabelToMeshAlgorithm";

/// The classes of at most 255 of the wanted values: class k + 1 is value `values[k]`.
struct ValueClasses
{
    std::vector<unsigned char> values;
    std::array<std::uint8_t, 256> classOf{};
};

/// The distinct wanted values in groups of up to 255 classes: a voxel class is a byte, and 0 is
/// every other value and the border.
std::vector<ValueClasses> valueClasses(const std::vector<unsigned char>& wanted)
{
    std::vector<ValueClasses> groups;
    std::array<bool, 256> seen{};
    for (unsigned char value : wanted)
    {
        if (seen[value])
            continue;
        seen[value] = true;
        if (groups.empty() || groups.back().values.size() == 255)
            groups.emplace_back();
        groups.back().values.push_back(value);
        groups.back().classOf[value] = std::uint8_t(groups.back().values.size());
    }
    return groups;
}

// Label maps are read in their own element type, channel 0 of every voxel: a copy of the map
// as doubles would take eight times its memory, and filling it more time than the surfaces.
template <class T>
std::uint8_t classOf(T value, const std::array<std::uint8_t, 256>& classes)
{
    if constexpr (std::is_integral_v<T>)
        return value >= T(0) && std::uintmax_t(value) <= 255u ? classes[std::size_t(value)] : 0;
    else
    {
        const double v = double(value);
        return v >= 0.0 && v <= 255.0 && v == double(int(v)) ? classes[std::size_t(v)] : 0;
    }
}

/// The surfaces of a group's values, mesh k of value `group.values[k]`.
template <class T>
std::vector<std::unique_ptr<Mesh>> surfacesOf(const TypedImage<T>& labels, const ValueClasses& group,
                                              const Eigen::Matrix4d& indexToWorld)
{
    const ImageDescriptor& d = labels.descriptor();
    const std::size_t channels = std::size_t(d.channels), width = std::size_t(d.width);
    LabelCodes codes;
    codes.dimensions = d.dimensions();
    codes.classCount = int(group.values.size());
    auto slice = [&](int z) { return labels.pointer() + std::size_t(z) * std::size_t(d.height) * width * channels; };
    if constexpr (std::is_same_v<T, unsigned char>)
    {
        // A byte map's values are its codes: a group leaves at least one value out, whose code
        // stands for the outside.
        codes.classOfCode = group.classOf;
        codes.outside = std::uint8_t(std::find(group.classOf.begin(), group.classOf.end(), 0) - group.classOf.begin());
        codes.codesOfSlice = [&](int z, std::uint8_t* out, std::size_t stride) {
            const unsigned char* in = slice(z);
            for (int y = 0; y < d.height; ++y, out += stride, in += width * channels)
                if (channels == 1)
                    std::copy_n(in, width, out);
                else
                    for (std::size_t x = 0; x < width; ++x)
                        out[x] = in[x * channels];
        };
    }
    else
    {
        std::iota(codes.classOfCode.begin(), codes.classOfCode.end(), std::uint8_t(0));
        codes.codesOfSlice = [&](int z, std::uint8_t* out, std::size_t stride) {
            const T* in = slice(z);
            for (int y = 0; y < d.height; ++y, out += stride, in += width * channels)
                for (std::size_t x = 0; x < width; ++x)
                    out[x] = classOf(in[x * channels], group.classOf);
        };
    }
    return classSurfaces(codes, indexToWorld);
}
}    // namespace

LabelToMeshAlgorithm::LabelToMeshAlgorithm(SharedImageSet* labels, SharedImageSet*)
    : m_labels(labels)
{
}

LabelToMeshAlgorithm::~LabelToMeshAlgorithm() = default;

template <class T>
bool LabelToMeshAlgorithm::extractLabels(const SharedImage& image, const TypedImage<T>& labels)
{
    const std::vector<unsigned char>& wanted = labelValues.value();
    // The surface of each value, and how many more entries of the list ask for it.
    std::array<std::unique_ptr<Mesh>, 256> surfaces;
    std::array<int, 256> asked{};
    for (unsigned char value : wanted)
        ++asked[value];
    Progress::Task task(progress(), int(wanted.size()), "Extracting label surfaces");
    for (std::size_t i = 0; i < wanted.size(); ++i)
    {
        task.setCurrentStep(int(i));
        if (task.wasCanceled())
            return false;
        // Every surface comes out of the first step; the others smooth and name one each.
        if (i == 0)
            for (const ValueClasses& group : valueClasses(wanted))
            {
                std::vector<std::unique_ptr<Mesh>> meshes =
                    surfacesOf(labels, group, image.descriptorWorld().pixelToWorldMatrix());
                for (std::size_t k = 0; k < meshes.size(); ++k)
                    surfaces[group.values[k]] = std::move(meshes[k]);
            }
        const unsigned char value = wanted[i];
        std::unique_ptr<Mesh>& surface = surfaces[value];
        if (!surface)
            continue;
        std::unique_ptr<Mesh> mesh = --asked[value] > 0 ? std::make_unique<Mesh>(*surface) : std::move(surface);
        smoothTaubin(*mesh, smoothing.value());
        mesh->setName("Label" + std::to_string(int(value)));
        m_meshes.push_back(std::move(mesh));
    }
    task.setCurrentStep(task.steps());
    return true;
}

void LabelToMeshAlgorithm::compute()
{
    m_meshes.clear();
    setStatus(Error);
    SharedImage* image = m_labels ? m_labels->get(-1) : nullptr;
    if (!image)
    {
        Log::log(Log::Error, labelToMeshLogCategory, "No label image to convert");
        return;
    }
    image->syncMem();
    const MemImage* mem = image->mem();
    if (!mem || !visitTypedImage(*mem, [](const auto&) {}))
    {
        Log::log(Log::Error, labelToMeshLogCategory, "The label image has no memory copy of a known pixel type");
        return;
    }
    if (labelMode.value())
    {
        bool extracted = false;
        visitTypedImage(*mem, [&](const auto& labels) { extracted = extractLabels(*image, labels); });
        if (!extracted)
        {
            m_meshes.clear();
            Log::log(Log::Error, labelToMeshLogCategory, "The conversion was cancelled");
            return;
        }
    }
    else if (std::unique_ptr<Mesh> mesh =
                 extractIsosurface(*channelValues(*mem, 0), image->descriptor().dimensions(), isoValue.value(),
                                   objectAboveIsoValue.value(), image->descriptorWorld().pixelToWorldMatrix()))
    {
        smoothTaubin(*mesh, smoothing.value());
        mesh->setName("Isosurface");
        m_meshes.push_back(std::move(mesh));
    }
    setStatus(Success);
}

OwningDataList LabelToMeshAlgorithm::takeOutput()
{
    OwningDataList list;
    for (std::unique_ptr<Mesh>& mesh : m_meshes)
        list.add(std::move(mesh));
    m_meshes.clear();
    return list;
}
}    // namespace Revududu
