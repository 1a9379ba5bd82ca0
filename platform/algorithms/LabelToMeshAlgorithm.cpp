#include "platform/algorithms/LabelToMeshAlgorithm.h"

#include "platform/algorithms/ChannelValues.h"
#include "platform/algorithms/ImageProcessing.h"
#include "platform/algorithms/MarchingCubes.h"
#include "platform/algorithms/TaubinSmoothing.h"
#include "platform/algorithms/TypedImageVisit.h"
#include "platform/core/Log.h"
#include "platform/core/Progress.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>

#include <array>
#include <limits>
#include <string>

namespace Revududu
{
namespace
{
constexpr const char* labelToMeshLogCategory = "LabelToMeshAlgorithm";

/// The voxel box of each wanted label value (an invalid box for a value no voxel holds).
struct LabelBoxes
{
    std::array<Eigen::Array3i, 256> first;
    std::array<Eigen::Array3i, 256> last;
    bool holds(int value) const { return (first[std::size_t(value)] <= last[std::size_t(value)]).all(); }
};

// Label maps are read in their own element type, channel 0 of every voxel: a copy of the map
// as doubles would take eight times its memory, and filling it more time than the surfaces.
template <class T>
LabelBoxes labelBoxes(const TypedImage<T>& labels, const std::vector<unsigned char>& wanted)
{
    const ImageDescriptor& d = labels.descriptor();
    const Eigen::Vector3i dims = d.dimensions();
    const T* elements = labels.pointer();
    const std::size_t channels = std::size_t(d.channels);
    std::array<bool, 256> isWanted{};
    for (unsigned char value : wanted)
        isWanted[value] = true;
    LabelBoxes boxes;
    boxes.first.fill(Eigen::Array3i::Constant(std::numeric_limits<int>::max()));
    boxes.last.fill(Eigen::Array3i::Constant(-1));
    std::size_t i = 0;
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x, ++i)
            {
                const double v = double(elements[i * channels]);
                if (!(v >= 0.0 && v <= 255.0) || v != double(int(v)) || !isWanted[std::size_t(v)])
                    continue;
                const Eigen::Array3i p(x, y, z);
                boxes.first[std::size_t(v)] = boxes.first[std::size_t(v)].min(p);
                boxes.last[std::size_t(v)] = boxes.last[std::size_t(v)].max(p);
            }
    return boxes;
}

/// The voxels of `first` to `last` holding `value`, as a 0/1 image of that box.
template <class T>
std::unique_ptr<TypedImage<unsigned char>> indicator(const TypedImage<T>& labels, const Eigen::Array3i& first,
                                                     const Eigen::Array3i& last, double value)
{
    const ImageDescriptor& d = labels.descriptor();
    const std::size_t channels = std::size_t(d.channels);
    const Eigen::Vector3i boxDims = (last - first + 1).matrix();
    auto image = std::make_unique<TypedImage<unsigned char>>(ImageDescriptor(PixelType::UnsignedByte, boxDims, 1));
    unsigned char* out = image->pointer();
    for (int z = first.z(); z <= last.z(); ++z)
        for (int y = first.y(); y <= last.y(); ++y)
        {
            const T* row = labels.pointer() + (std::size_t(z) * std::size_t(d.height) + std::size_t(y)) *
                                                  std::size_t(d.width) * channels;
            for (int x = first.x(); x <= last.x(); ++x)
                *out++ = double(row[std::size_t(x) * channels]) == value ? 1 : 0;
        }
    return image;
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
    const ImageDescriptorWorld grid = image.descriptorWorld();
    const LabelBoxes boxes = labelBoxes(labels, labelValues.value());
    const std::vector<unsigned char>& wanted = labelValues.value();
    Progress::Task task(progress(), int(wanted.size()), "Extracting label surfaces");
    for (std::size_t i = 0; i < wanted.size(); ++i)
    {
        task.setCurrentStep(int(i));
        if (task.wasCanceled())
            return false;
        const unsigned char value = wanted[i];
        if (!boxes.holds(value))
            continue;
        const Eigen::Array3i& first = boxes.first[value];
        const std::unique_ptr<MemImage> padded = ImageProcessing::createPadded(
            *indicator(labels, first, boxes.last[value], value), ImageProcessing::PaddingMode::Zero, 1, 1, true);
        // Padded voxel p is voxel p + first − 1 of the image.
        const Eigen::Vector3d shift = first.cast<double>().matrix() - Eigen::Vector3d::Ones();
        const Eigen::Matrix4d indexToWorld =
            grid.pixelToWorldMatrix() * Eigen::Affine3d(Eigen::Translation3d(shift)).matrix();
        std::unique_ptr<Mesh> mesh = extractIsosurface(*channelValues(*padded, 0), padded->descriptor().dimensions(),
                                                       0.5, true, indexToWorld);
        if (!mesh)
            continue;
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
