// Runs one host algorithm on inputs given as files and writes its result as raw numbers, so
// that scripts can hold it against a peer library (scipy, VTK). Grids are axis-aligned, centred
// on the world origin (voxel i at spacing · (i − n/2 + 0.5)).
//
//   edt     mask.u8 W H D sx sy sz toObject.f64 toBackground.f64   (prints the seconds of both,
//           square roots included)
//   scan    mesh.txt W H D sx sy sz labels.u8
//   surface labels.u8 W H D sx sy sz values vertices.f64   (values comma-separated; writes
//           label, x, y, z per vertex of each label's surface)
//   trunk   labels.u8   (writes the benchmarks' trunk-like label map; prints W H D sx sy sz)
//   five    labels.u8   (writes the benchmarks' map of five meshes; prints W H D sx sy sz)
//   largest mask.u8 W H D sx sy sz kept.u8   (largest 6-connected component; prints its seconds)
//   demons  fixed.f32 W H D sx sy sz moving.f32 field.f32 [iterationsPerLevel [free]]   (the
//           default demons registration of the moving image onto the fixed one, optionally with
//           other iterations on each level and a free border; the field is x, y, z per voxel,
//           world mm, such that moving(p + field(p)) matches fixed(p); prints its seconds)
//
// A mesh file holds lines "v x y z" and "f i j k" (0-based); raw files are x fastest.
#include "bench/algorithms/FiveMeshes.h"
#include "bench/algorithms/TrunkLabels.h"
#include "platform/algorithms/ConnectedComponentsAlgorithm.h"
#include "platform/algorithms/DemonsImageRegistration.h"
#include "platform/algorithms/EuclideanDistanceTransform.h"
#include "platform/algorithms/LabelToMeshAlgorithm.h"
#include "platform/algorithms/MeshToLabelMapAlgorithm.h"
#include "platform/data/Mesh.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Revududu;

namespace
{
template <class T>
std::vector<T> readRaw(const char* path, std::size_t count)
{
    std::vector<T> values(count);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(values.data()), std::streamsize(count * sizeof(T)));
    if (!in)
    {
        std::cerr << "cannot read " << count << " values from " << path << "\n";
        std::exit(2);
    }
    return values;
}

template <class T>
void writeRaw(const char* path, const T* values, std::size_t count)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(values), std::streamsize(count * sizeof(T)));
}

std::unique_ptr<SharedImageSet> imageSet(const Eigen::Vector3i& dims, const Eigen::Vector3d& spacing,
                                         const std::vector<unsigned char>& voxels)
{
    ImageDescriptor d(PixelType::UnsignedByte, dims, 1);
    d.setSpacing(spacing, true);
    auto mem = std::make_shared<TypedImage<unsigned char>>(d);
    std::copy(voxels.begin(), voxels.end(), mem->pointer());
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::make_shared<SharedImage>(std::move(mem)));
    return set;
}

std::unique_ptr<SharedImageSet> floatImageSet(const Eigen::Vector3i& dims, const Eigen::Vector3d& spacing,
                                              const std::vector<float>& voxels)
{
    ImageDescriptor d(PixelType::Float, dims, 1);
    d.setSpacing(spacing, true);
    auto mem = std::make_shared<TypedImage<float>>(d);
    std::copy(voxels.begin(), voxels.end(), mem->pointer());
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::make_shared<SharedImage>(std::move(mem)));
    return set;
}

Mesh readMesh(const char* path)
{
    Mesh mesh;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "v")
        {
            double x, y, z;
            fields >> x >> y >> z;
            mesh.addVertex({x, y, z});
        }
        else if (kind == "f")
        {
            std::uint32_t a, b, c;
            fields >> a >> b >> c;
            mesh.addFace({a, b, c});
        }
    }
    return mesh;
}
}    // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && (std::string(argv[1]) == "trunk" || std::string(argv[1]) == "five"))
    {
        const bool trunk = std::string(argv[1]) == "trunk";
        const Eigen::Vector3i dims = trunk ? Bench::trunkDimensions : Eigen::Vector3i::Constant(Bench::fiveMeshesGridEdge);
        const Eigen::Vector3d spacing = trunk ? Bench::trunkSpacing : Eigen::Vector3d::Ones();
        const std::vector<unsigned char> labels =
            trunk ? Bench::trunkLabels(dims, spacing) : Bench::fiveMeshLabels(dims.x(), false);
        writeRaw(argv[2], labels.data(), labels.size());
        std::cout << dims.transpose() << " " << spacing.transpose() << "\n";
        return 0;
    }
    if (argc < 9)
    {
        std::cerr << "usage: see the head of AlgorithmsOracleDump.cpp\n";
        return 2;
    }
    const std::string mode = argv[1];
    const Eigen::Vector3i dims(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    const Eigen::Vector3d spacing(std::atof(argv[6]), std::atof(argv[7]), std::atof(argv[8]));
    const std::size_t voxels = std::size_t(dims.prod());
    if (mode == "edt" && argc == 11)
    {
        const std::vector<unsigned char> mask = readRaw<unsigned char>(argv[2], voxels);
        // The timing covers what scipy's side does for the same two distances: the mask's
        // complement, both transforms and their square roots.
        const auto start = std::chrono::steady_clock::now();
        std::vector<unsigned char> background(voxels);
        for (std::size_t i = 0; i < voxels; ++i)
            background[i] = !mask[i];
        std::vector<double> toObject = squaredEuclideanDistanceTransform(mask, dims, spacing);
        std::vector<double> toBackground = squaredEuclideanDistanceTransform(background, dims, spacing);
        for (std::vector<double>* distance : {&toObject, &toBackground})
            for (double& d : *distance)
                d = std::sqrt(d);
        std::cout << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << "\n";
        writeRaw(argv[9], toObject.data(), toObject.size());
        writeRaw(argv[10], toBackground.data(), toBackground.size());
        return 0;
    }
    if (mode == "scan" && argc == 10)
    {
        Mesh mesh = readMesh(argv[2]);
        auto reference = imageSet(dims, spacing, std::vector<unsigned char>(voxels));
        MeshToLabelMapAlgorithm algorithm(&mesh, reference.get());
        algorithm.compute();
        auto output = algorithm.takeOutput().extractFirst(DataKind::Image);
        const SharedImage& image = *dynamic_cast<SharedImageSet*>(output.get())->get(0);
        // Back onto the whole reference grid.
        const Eigen::Matrix4d toReference =
            reference->get(0)->descriptorWorld().worldToPixelMatrix() * image.descriptorWorld().pixelToWorldMatrix();
        const Eigen::Vector3i first = (toReference * Eigen::Vector4d(0, 0, 0, 1)).head<3>().array().round().cast<int>();
        const Eigen::Vector3i d = image.descriptor().dimensions();
        const unsigned char* inside = dynamic_cast<const TypedImage<unsigned char>*>(image.mem())->pointer();
        std::vector<unsigned char> labels(voxels);
        for (int z = 0; z < d.z(); ++z)
            for (int y = 0; y < d.y(); ++y)
                for (int x = 0; x < d.x(); ++x)
                    labels[(std::size_t(z + first.z()) * dims.y() + std::size_t(y + first.y())) * dims.x() +
                           std::size_t(x + first.x())] = *inside++;
        writeRaw(argv[9], labels.data(), labels.size());
        return 0;
    }
    if (mode == "surface" && argc == 11)
    {
        auto labels = imageSet(dims, spacing, readRaw<unsigned char>(argv[2], voxels));
        LabelToMeshAlgorithm algorithm(labels.get());
        algorithm.labelMode.setValue(true);
        std::vector<unsigned char> values;
        std::istringstream list(argv[9]);
        for (std::string value; std::getline(list, value, ',');)
            values.push_back((unsigned char)std::stoi(value));
        algorithm.labelValues.setValue(values);
        algorithm.compute();
        std::vector<double> vertices;
        for (const auto& mesh : algorithm.takeOutput().extractAll<Mesh>())
        {
            const double label = std::stod(mesh->name().substr(std::string("Label").size()));
            for (int v = 0; v < mesh->numberOfVertices(); ++v)
                vertices.insert(vertices.end(), {label, mesh->vertex(v).x(), mesh->vertex(v).y(), mesh->vertex(v).z()});
        }
        writeRaw(argv[10], vertices.data(), vertices.size());
        return 0;
    }
    if (mode == "largest" && argc == 10)
    {
        auto mask = imageSet(dims, spacing, readRaw<unsigned char>(argv[2], voxels));
        const auto start = std::chrono::steady_clock::now();
        ConnectedComponentsAlgorithm algorithm(*mask);
        algorithm.threshold.setValue(0.5f);
        algorithm.compute();
        auto output = algorithm.takeOutput().extractFirst(DataKind::Image);
        std::cout << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << "\n";
        if (!output)
            return 1;
        const auto* kept = dynamic_cast<const TypedImage<unsigned char>*>(dynamic_cast<SharedImageSet*>(output.get())->mem(0));
        writeRaw(argv[9], kept->pointer(), voxels);
        return 0;
    }
    if (mode == "demons" && argc >= 11 && argc <= 13)
    {
        auto fixed = floatImageSet(dims, spacing, readRaw<float>(argv[2], voxels));
        auto moving = floatImageSet(dims, spacing, readRaw<float>(argv[9], voxels));
        DemonsImageRegistration demons(fixed.get(), moving.get(), false);
        if (argc >= 12)
            demons.iterationsPerLevel.setValue(std::atoi(argv[11]));
        if (argc == 13)
        {
            if (std::string(argv[12]) != "free")
            {
                std::cerr << "the border is the default or free\n";
                return 2;
            }
            demons.borderRule.setValue(DemonsImageRegistration::BorderRule::Free);
        }
        const auto start = std::chrono::steady_clock::now();
        demons.compute();
        std::cout << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << "\n";
        if (demons.status() != Algorithm::Success)
            return 1;
        const Eigen::Matrix4d toWorld = fixed->get(0)->descriptorWorld().pixelToWorldMatrix();
        std::vector<float> field;
        field.reserve(3 * voxels);
        for (int z = 0; z < dims.z(); ++z)
            for (int y = 0; y < dims.y(); ++y)
                for (int x = 0; x < dims.x(); ++x)
                {
                    const Eigen::Vector3d p = (toWorld * Eigen::Vector4d(x, y, z, 1)).head<3>();
                    const Eigen::Vector3d u = demons.deformation()->transformPoint(p) - p;
                    field.insert(field.end(), {float(u.x()), float(u.y()), float(u.z())});
                }
        writeRaw(argv[10], field.data(), field.size());
        return 0;
    }
    std::cerr << "unknown mode or wrong argument count\n";
    return 2;
}
