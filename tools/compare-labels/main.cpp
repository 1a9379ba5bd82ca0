// rivized-compare-labels: compares two label maps voxel by voxel, label by label, and the
// volume of each label's voxels with the volume its meshes in a collection file enclose.
//   rivized-compare-labels <original.nii[.gz]> <redrawn.nii[.gz]> <collection.brx>
// Prints, per label of the original's table, its voxel counts in both maps, their Dice
// coefficient, the voxels' volume and the volume of the meshes of the structure named like the
// label (mm³), and their ratio. Exits 0 when every voxel agrees and the meshes of every label
// of the original enclose about the volume of its voxels, 1 when not (saying why on standard
// error), 2 when an input cannot be read.
#include "model/AnatomicalStructureCollection.h"
#include "platform/algo/NiftiIoAlgorithm.h"
#include "platform/algo/RevududuFile.h"
#include "platform/data/Mesh.h"
#include "platform/image/LabelDataComponent.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tools/sampledata/SampleCollections.h"

#include <Eigen/Geometry>
#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Revududu;

namespace
{
std::unique_ptr<SharedImageSet> readLabelMap(const std::string& path)
{
    NiftiIoAlgorithm reader;
    reader.setLocation(path);
    reader.compute();
    auto sets = reader.takeOutput().extractAll<SharedImageSet>();
    if (reader.status() != Algorithm::Success || sets.size() != 1 || sets.front()->size() != 1 ||
        sets.front()->get(0)->descriptor().pixelType != PixelType::UnsignedByte)
    {
        std::fprintf(stderr, "cannot read %s as an unsigned 8-bit label map of one frame\n", path.c_str());
        return nullptr;
    }
    return std::move(sets.front());
}

// The volume a closed mesh encloses, in world mm³ (positive for faces wound counter-clockwise
// seen from outside).
double enclosedVolume(const Mesh& mesh)
{
    const Eigen::Matrix4d toWorld = mesh.matrixToWorld();
    double sixfold = 0.0;
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
    {
        Eigen::Vector3d p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = (toWorld * mesh.vertex(int(mesh.faceVertices(f)[c])).homogeneous()).head<3>();
        sixfold += p[0].dot(p[1].cross(p[2]));
    }
    return sixfold / 6.0;
}

// The surface cuts the corners of the voxels' staircase, so the meshes made from a label enclose
// a little less than its voxels (0.996 of them for the sample vertebrae), and thin or small
// labels lose more. Beyond these bounds the meshes are not the label's surface: missing, inside
// out, doubled or of another size.
constexpr double lowestVolumeRatio = 0.8;
constexpr double highestVolumeRatio = 1.25;

/// Why the meshes of a label cannot be its surface, given the volume they enclose divided by
/// that of its voxels; nothing when they can.
std::optional<std::string> volumeRatioFault(const std::string& label, double ratio)
{
    if (ratio < 0.0)
        return fmt::format("{}: its meshes enclose a negative volume, {:.4f} times that of its voxels: they are "
                           "inside out",
                           label, ratio);
    if (!(ratio >= lowestVolumeRatio && ratio <= highestVolumeRatio))
        return fmt::format("{}: its meshes enclose {:.4f} times the volume of its voxels, not within {} to {}", label,
                           ratio, lowestVolumeRatio, highestVolumeRatio);
    return std::nullopt;
}
}    // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: rivized-compare-labels <original.nii[.gz]> <redrawn.nii[.gz]> <collection.brx>\n");
        return 2;
    }
    SampleData::registerCollectionFiles();
    const auto original = readLabelMap(argv[1]);
    const auto redrawn = readLabelMap(argv[2]);
    RevududuFile file{std::string(argv[3])};
    std::optional<OwningDataList> loaded = file.load();
    std::vector<std::unique_ptr<AnatomicalStructureCollection>> collections;
    if (loaded)
        collections = loaded->extractAll<AnatomicalStructureCollection>();
    if (!original || !redrawn || collections.empty())
    {
        if (original && redrawn)
            std::fprintf(stderr, "cannot read a collection from %s\n", argv[3]);
        return 2;
    }
    const ImageDescriptor d = original->get(0)->descriptor();
    if (d.dimensions() != redrawn->get(0)->descriptor().dimensions())
    {
        std::printf("the maps differ in size\n");
        return 1;
    }
    const auto* a = dynamic_cast<const TypedImage<unsigned char>*>(original->get(0)->mem());
    const auto* b = dynamic_cast<const TypedImage<unsigned char>*>(redrawn->get(0)->mem());
    std::map<int, std::array<long, 3>> counts;    // original, redrawn, both
    long differing = 0;
    for (std::size_t i = 0; i < a->size(); ++i)
    {
        const int u = a->pointer()[i], v = b->pointer()[i];
        ++counts[u][0];
        ++counts[v][1];
        if (u == v)
            ++counts[u][2];
        else
            ++differing;
    }

    std::map<int, std::string> names;
    if (const auto* table = original->components().get<LabelDataComponent>())
        for (const auto& [value, config] : table->labelConfigs())
            names[value] = config.name;
    const double voxelVolume = d.spacing.prod();
    std::vector<std::string> faults;
    std::printf("%-12s %6s %10s %10s %8s %12s %12s %8s\n", "label", "value", "original", "redrawn", "dice", "voxel mm3",
                "mesh mm3", "ratio");
    for (const auto& [value, count] : counts)
    {
        if (value == 0)
            continue;
        const std::string name = names.count(value) ? names[value] : fmt::format("Label {}", value);
        double meshVolume = 0.0;
        if (const AnatomicalStructure* s = collections.front()->anatomicalStructureByIdentifier(name))
            for (const auto& [key, entry] : s->meshes())
                if (entry.value())
                    meshVolume += enclosedVolume(*entry.value());
        const double dice = 2.0 * double(count[2]) / double(count[0] + count[1]);
        const double volume = double(count[0]) * voxelVolume;
        const double ratio = volume > 0 ? meshVolume / volume : 0.0;
        std::printf("%-12s %6d %10ld %10ld %8.5f %12.1f %12.1f %8.4f\n", name.c_str(), value, count[0], count[1], dice,
                    volume, meshVolume, ratio);
        // A label only the redrawn map holds has no voxels to measure its meshes by; its voxels
        // differ.
        if (count[0] > 0)
            if (std::optional<std::string> fault = volumeRatioFault(name, ratio))
                faults.push_back(std::move(*fault));
    }
    std::printf("%ld of %zu voxels differ\n", differing, a->size());
    for (const std::string& fault : faults)
        std::fprintf(stderr, "%s\n", fault.c_str());
    return differing == 0 && faults.empty() ? 0 : 1;
}
