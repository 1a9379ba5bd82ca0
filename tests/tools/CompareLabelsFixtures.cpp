// Writes the files that rivized-compare-labels is tried on into a folder:
//   compare_labels_fixtures <folder>
// - box.nii: a 12 × 10 × 8 label map of 1 mm voxels whose label 1, "Box", fills 8 × 6 × 4 voxels;
// - outward.brx, inward.brx, shrunk.brx: a collection whose structure "Box" holds one mesh, the
//   box's surface on the voxels' borders wound outward, the same wound inward, and a box of half
//   its edges wound outward;
// - mirrored.nii: a label map on a left-handed oblique grid, as scanners store images in
//   radiological order, with a ball ("Ball", 1) and a slab ("Slab", 2), for the host to turn
//   into meshes and draw back.
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/algo/NiftiIoAlgorithm.h"
#include "platform/algo/RevududuFile.h"
#include "platform/data/DataList.h"
#include "platform/image/LabelDataComponent.h"
#include "platform/image/TypedImage.h"
#include "tests/processing/LabelMapTestData.h"
#include "tools/sampledata/SampleCollections.h"

#include <Eigen/Geometry>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

using namespace Revududu;

namespace
{
/// A one-frame 8-bit label map with the label table `names`; voxel (x, y, z) holds value(x, y, z).
std::unique_ptr<SharedImageSet> labelMap(const Eigen::Vector3i& dims, const Eigen::Vector3d& spacing,
                                         const Eigen::Matrix4d& toWorld, const std::map<int, std::string>& names,
                                         const std::function<int(int, int, int)>& value)
{
    ImageDescriptor d(PixelType::UnsignedByte, dims, 1);
    d.setSpacing(spacing, true);
    auto mem = std::make_shared<TypedImage<unsigned char>>(d);
    unsigned char* out = mem->pointer();
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x)
                *out++ = static_cast<unsigned char>(value(x, y, z));
    auto image = std::make_shared<SharedImage>(mem);
    image->setMatrixToWorld(toWorld);
    auto set = std::make_unique<SharedImageSet>();
    set->add(image);
    set->setModality(Modality::Label);
    set->components().add(Testing::labelTable(names));
    return set;
}

bool writeNifti(SharedImageSet& set, const std::string& file)
{
    NiftiIoAlgorithm writer(&set);
    writer.setLocation(file);
    writer.compute();
    return writer.status() == Algorithm::Success;
}

bool writeBoxCollection(std::unique_ptr<Mesh> mesh, const std::string& file)
{
    GenericASC collection;
    Testing::addStructure(collection, "Box", {});
    collection.anatomicalStructure(0)->meshes()["surface"] = std::move(mesh);
    return RevududuFile(file).save(DataList{&collection});
}

std::unique_ptr<Mesh> turnedInside(const Mesh& mesh)
{
    auto inward = std::make_unique<Mesh>();
    for (int v = 0; v < mesh.numberOfVertices(); ++v)
        inward->addVertex(mesh.vertex(v));
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
    {
        const Mesh::Face& face = mesh.faceVertices(f);
        inward->addFace({face[0], face[2], face[1]});
    }
    return inward;
}
}    // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: compare_labels_fixtures <folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    SampleData::registerCollectionFiles();

    // Voxels 2 ... 9, 2 ... 7 and 2 ... 5 of a grid centred on the world origin: their borders lie
    // at x = −4 ... 4, y = −3 ... 3 and z = −2 ... 2 mm.
    auto box = labelMap({12, 10, 8}, Eigen::Vector3d::Ones(), Eigen::Matrix4d::Identity(), {{1, "Box"}},
                        [](int x, int y, int z) { return x >= 2 && x <= 9 && y >= 2 && y <= 7 && z >= 2 && z <= 5 ? 1 : 0; });
    const Eigen::Vector3d corner(4, 3, 2);

    Eigen::Matrix4d mirrored = Eigen::Matrix4d::Identity();
    mirrored.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 0).normalized()).toRotationMatrix() *
                                     Eigen::Vector3d(-1, 1, 1).asDiagonal();
    mirrored.block<3, 1>(0, 3) = Eigen::Vector3d(32, -40, 16);
    auto scan = labelMap({24, 22, 20}, Eigen::Vector3d(1.1, 0.9, 1.2), mirrored, {{1, "Ball"}, {2, "Slab"}},
                         [](int x, int y, int z) {
                             if (Eigen::Vector3d(x - 8, y - 11, z - 10).norm() <= 6.0)
                                 return 1;
                             return x >= 16 && x <= 21 && y >= 3 && y <= 18 && z >= 4 && z <= 15 ? 2 : 0;
                         });

    if (!writeNifti(*box, folder + "box.nii") || !writeBoxCollection(Testing::box(-corner, corner), folder + "outward.brx") ||
        !writeBoxCollection(turnedInside(*Testing::box(-corner, corner)), folder + "inward.brx") ||
        !writeBoxCollection(Testing::box(-corner / 2, corner / 2), folder + "shrunk.brx") ||
        !writeNifti(*scan, folder + "mirrored.nii"))
    {
        std::fprintf(stderr, "cannot write the fixtures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
