/*
 * Builds small collections, an image set and serialized blocks in memory from fixed numbers and
 * formulas, with nothing random in them. Meshes come from one subdivided octahedron, and images
 * and deformation fields from formulas over a voxel grid; the structure builders place these
 * around a centre and hand them to a collection that the caller comes to own. For the blocks,
 * fileOf() saves such objects through RevududuFile into bytes. The builders do not call
 * registerCollectionFiles(), which adds the file plug-ins and factory entries, so that is left to
 * their callers.
 */
#include "tools/sampledata/SampleCollections.h"

#include "display/ASCDisplayOptions.h"
#include "io/ASCSetRevududuFilePlugin.h"
#include "io/GenericASCRevududuFilePlugin.h"
#include "model/ASCSet.h"
#include "model/AnatomicalStructureFactory.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/algo/RevududuFile.h"
#include "platform/data/DataComponentFactory.h"
#include "platform/data/Mesh.h"
#include "platform/data/Spline.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>
#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <map>

namespace Revududu::SampleData
{
// Subdivides an octahedron on the unit sphere, then lets `place` turn each unit vector into an
// offset from the centre. Each level makes four faces of one, so n levels give 8 * 4^n faces and
// 4^(n+1) + 2 vertices: 6 vertices at level 0, 18 at 1, 66 at 2.
std::unique_ptr<Mesh> sphericalSurface(const std::string& name, const Eigen::Vector3d& centre, int subdivisions,
                                       const std::function<Eigen::Vector3d(const Eigen::Vector3d&)>& place)
{
    std::vector<Eigen::Vector3d> points = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The corners of each face run counter-clockwise seen from outside; the subdivision keeps that
    // order.
    std::vector<Mesh::Face> faces = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                     {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    for (int level = 0; level < subdivisions; ++level)
    {
        // Holds the new vertex of each edge split at this level. The two faces at an edge share
        // it, which keeps the surface closed and without double vertices.
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middles;
        auto middle = [&](std::uint32_t a, std::uint32_t b) {
            // Neighbouring faces run along their common edge in opposite directions; sorting the
            // ends makes (4, 2) and (2, 4) one key.
            const auto key = std::minmax(a, b);
            // The size before the push is the index that the new point gets, so the point must be
            // added at once when the key is new.
            auto [it, added] = middles.try_emplace(key, std::uint32_t(points.size()));
            // The sum of two unit vectors, normalized, is the middle of the edge pushed out onto
            // the sphere.
            if (added)
                points.push_back((points[a] + points[b]).normalized());
            return it->second;
        };
        std::vector<Mesh::Face> finer;
        for (const Mesh::Face& f : faces)
        {
            const std::uint32_t ab = middle(f[0], f[1]), bc = middle(f[1], f[2]), ca = middle(f[2], f[0]);
            // Three faces at the corners and one between the middles, all wound as the face they
            // replace.
            finer.insert(finer.end(), {{f[0], ab, ca}, {ab, f[1], bc}, {ca, bc, f[2]}, {ab, bc, ca}});
        }
        faces = std::move(finer);
    }
    auto mesh = std::make_unique<Mesh>(name);
    // Vertices are added in the order of `points`, so the indices in the faces hold for the mesh
    // as they are.
    for (const Eigen::Vector3d& p : points)
        mesh->addVertex(centre + place(p));
    for (const Mesh::Face& f : faces)
        mesh->addFace(f);
    return mesh;
}

namespace
{
/// An ellipsoid of the given radii, closed: an octahedron subdivided twice, pushed out.
std::unique_ptr<Mesh> ellipsoid(const std::string& name, const Eigen::Vector3d& centre, const Eigen::Vector3d& radii)
{
    // Scaling each axis by its radius turns the unit sphere into the ellipsoid; two levels give it
    // 66 vertices and 128 faces.
    return sphericalSurface(name, centre, 2, [&radii](const Eigen::Vector3d& p) { return radii.cwiseProduct(p); });
}

// A Gaussian blob in a cube of 16 voxels a side. The peak lies at 7.5, between voxels, so the
// brightest ones hold about 963 rather than 1000, and the corners about 0.2.
std::unique_ptr<SharedImageSet> blobImage(const Eigen::Vector3d& centre)
{
    ImageDescriptor descriptor(PixelType::Float, Eigen::Vector3i(16, 16, 16));
    descriptor.setSpacing(Eigen::Vector3d(2, 2, 2), true);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.topRightCorner<3, 1>() = centre;
    auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, toWorld));
    // The cast relies on the descriptor's pixel type, Float; the two must be changed together.
    auto* voxels = static_cast<TypedImage<float>*>(image->mem());
    // The index i runs along x first, then y, then z: it equals x + 16 * y + 256 * z.
    for (int z = 0, i = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x, ++i)
                voxels->pointer()[i] = float(1000.0 * std::exp(-((x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) +
                                                                  (z - 7.5) * (z - 7.5)) / 20.0));
    auto set = std::make_unique<SharedImageSet>();
    set->setName("blob");
    set->add(image);
    return set;
}

// A field of 8 voxels a side at spacing 4, which spans the same 32 units as blobImage() with its
// 16 voxels at spacing 2.
std::shared_ptr<GlDenseDeformation> swirl(const Eigen::Vector3d& centre, double strength)
{
    ImageDescriptor descriptor(PixelType::Float, Eigen::Vector3i(8, 8, 8), 3);
    descriptor.setSpacing(Eigen::Vector3d(4, 4, 4), true);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.topRightCorner<3, 1>() = centre;
    auto field = std::make_shared<GlDenseDeformation>(ImageDescriptorWorld(descriptor, toWorld));
    auto* vectors = static_cast<TypedImage<float>*>(field->displacementField().mem());
    // Each voxel holds three floats side by side, hence the step of 3.
    for (int z = 0, i = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x, i += 3)
            {
                // Displaces by (y, -x) about the grid's middle, a turn around z that grows
                // outwards and reaches `strength` in each component at the border. The z part
                // stretches, up to 0.35 * strength. A negative strength gives the same field with
                // its sign changed.
                vectors->pointer()[i] = float(strength * (y - 3.5) / 3.5);
                vectors->pointer()[i + 1] = float(-strength * (x - 3.5) / 3.5);
                vectors->pointer()[i + 2] = float(0.1 * strength * (z - 3.5));
            }
    return field;
}

// Places everything relative to the centre at (0, 0, height), so vertebrae of different heights
// are shifted copies but for their identifiers.
std::unique_ptr<GenericAnatomicalStructure> vertebra(const std::string& identifier, double height)
{
    auto s = std::make_unique<GenericAnatomicalStructure>(identifier);
    const Eigen::Vector3d centre(0, 0, height);
    s->attributes().setParam("level", identifier);
    s->keypoints()["Revududu.Spine.Vertebra.Body.Center"] = centre;
    s->keypoints()["Revududu.Spine.Vertebra.SpinousProcess"] = Eigen::Vector3d(0, -45, height);
    s->keypoints()["Revududu.Spine.Vertebra.SpinousProcess"].modify([](Properties& a) { a.setParam("confidence", 0.9); });
    // Each plane is a normal and an offset. At height 40 they lie at z = 52 and z = 28, facing
    // away from each other, and touch the poles of the body, whose radius along z is 12.
    s->planes()["Revududu.Spine.Vertebra.SuperiorEndPlate"].replace(Eigen::Vector4d(0, 0, 1, -(height + 12)));
    s->planes()["Revududu.Spine.Vertebra.InferiorEndPlate"].replace(Eigen::Vector4d(0, 0, -1, height - 12));
    s->splines()["Revududu.Spine.Vertebra.NerveChannel.Center"] =
        std::make_unique<Spline>(std::vector<Eigen::Vector3d>{{0, -25, height - 12}, {0, -24, height}, {0, -25, height + 12}});
    auto body = ellipsoid("body", centre, {20, 16, 12});
    // Must be read before the mesh is moved into the structure, as `body` is null afterwards.
    const int vertices = body->numberOfVertices();
    s->meshes().set("Revududu.Spine.Vertebra", std::move(body));
    s->images().set("ct", blobImage(centre));

    AnatomicalStructureDeformation deformation(
        ScaledIso3(centre, Eigen::AngleAxisd(0.05, Eigen::Vector3d::UnitZ()).toRotationMatrix(), {1, 0, 0}, 1.02));
    // One displacement for each vertex of the body, in vertex order. The sine and cosine vary the
    // direction, while the length stays at about 0.11.
    std::vector<Eigen::Vector3d> displacements;
    for (int i = 0; i < vertices; ++i)
        displacements.emplace_back(0.1 * std::sin(i), 0.1 * std::cos(i), 0.05);
    // Uses the key under which the mesh was set above, as the keypoint displacement below uses
    // that of its keypoint.
    deformation.meshDeformations.emplace("Revududu.Spine.Vertebra",
                                         AnatomicalStructurePointwiseDeformation(ScaledIso3(centre), displacements));
    deformation.keypointDisplacements.emplace("Revududu.Spine.Vertebra.Body.Center",
                                              std::make_pair(centre, Eigen::Vector3d(0.5, 0, 0)));
    // The two fields are each other's negative, voxel by voxel.
    deformation.denseDeformation.emplace(ScaledIso3(), swirl(centre, 1.5), swirl(centre, -1.5));
    s->deformations()["registration"] = std::move(deformation);
    return s;
}

std::unique_ptr<GenericASC> spine()
{
    auto collection = std::make_unique<GenericASC>();
    collection->setName("Sample spine");
    // The centres lie at z = 40, 80 and 120. The bodies are 24 high, which leaves gaps of 16, and
    // the collection's position below is the centre of L2.
    for (int level = 1; level <= 3; ++level)
        collection->addAnatomicalStructure(fmt::format("L{}", level), vertebra(fmt::format("L{}", level), 40.0 * level));
    collection->keypoints()["Revududu.Position"] = Eigen::Vector3d(0, 0, 80);
    return collection;
}

std::unique_ptr<GenericASC> abdomen()
{
    auto collection = std::make_unique<GenericASC>();
    collection->setName("Sample abdomen");
    auto liver = std::make_unique<GenericAnatomicalStructure>("Revududu.Liver");
    liver->meshes().set("Revududu.Liver", ellipsoid("liver", {-60, 20, 0}, {80, 60, 50}));
    liver->keypoints()["Revududu.Position"] = Eigen::Vector3d(-60, 20, 0);
    liver->splines()["Revududu.InferiorVenaCava.Lumen"] =
        std::make_unique<Spline>(std::vector<Eigen::Vector3d>{{-20, 40, -60}, {-20, 42, 0}, {-20, 40, 60}});
    collection->addAnatomicalStructure("Revududu.Liver", std::move(liver));
    auto kidney = std::make_unique<GenericAnatomicalStructure>("Revududu.LeftKidney");
    kidney->meshes().set("Revududu.LeftKidney", ellipsoid("kidney", {70, 60, -40}, {25, 20, 55}));
    // The plane x = 70, which passes through the kidney's centre.
    kidney->planes()["Revududu.Position"].replace(Eigen::Vector4d(1, 0, 0, -70));
    kidney->images().set("ct", blobImage({70, 60, -40}));
    collection->addAnatomicalStructure("Revududu.LeftKidney", std::move(kidney));
    // A deformation that is a transform alone, set on the collection rather than on a structure,
    // with no mesh, keypoint or dense part added.
    collection->deformations()["breathing"] = AnatomicalStructureDeformation(ScaledIso3(Eigen::Vector3d(0, 0, 0)));
    return collection;
}

// The list holds the addresses of objects that the caller keeps, so they must live until this
// returns; the bytes do not depend on them afterwards.
std::vector<unsigned char> fileOf(const DataList& elements)
{
    ByteBuffer bytes;
    RevududuFile(bytes).save(elements);
    return bytes;
}

}    // namespace

void registerCollectionFiles()
{
    // A static local is initialized once, even when threads call at the same time, so repeated
    // calls do not add the plug-ins again.
    static const bool registered = [] {
        RevududuFile::addPlugin(std::make_unique<GenericASCRevududuFilePlugin>());
        RevududuFile::addPlugin(std::make_unique<ASCSetRevududuFilePlugin>());
        DataComponentFactory::get().registerComponent("ASCDisplayOptions", [] { return std::make_unique<ASCDisplayOptions>(); });
        RivizedPlugin::AnatomicalStructureFactory::registerAnatomicalStructure<GenericAnatomicalStructure>();
        RivizedPlugin::AnatomicalStructureFactory::registerAnatomicalStructure<GenericASC>();
        return true;
    }();
    static_cast<void>(registered);
}

// Builds the collections anew on each call, so a caller may change or keep its own. The names end
// in .brx; a caller that writes another format replaces the extension.
std::vector<std::pair<std::string, std::unique_ptr<GenericASC>>> sampleCollections()
{
    std::vector<std::pair<std::string, std::unique_ptr<GenericASC>>> samples;
    samples.emplace_back("sample-spine.brx", spine());
    samples.emplace_back("sample-abdomen.brx", abdomen());
    return samples;
}

std::pair<std::string, std::unique_ptr<SharedImageSet>> sampleImageSet()
{
    return {"sample-ct.brx", blobImage(Eigen::Vector3d(0, 0, 0))};
}

std::vector<std::pair<std::string, std::vector<unsigned char>>> handMadeBlocks()
{
    std::vector<std::pair<std::string, std::vector<unsigned char>>> blocks;
    // A collection with nothing set, the smallest case.
    GenericASC empty;
    blocks.emplace_back("empty-collection.brx", fileOf(DataList{&empty}));

    GenericASC small;
    auto structure = std::make_unique<GenericAnatomicalStructure>("S");
    structure->keypoints()["revududu.bodyCenter"] = Eigen::Vector3d(1, 2, 3);
    // With radii of 1 the ellipsoid is the unit sphere around the origin, with 66 vertices.
    structure->meshes().set("m", ellipsoid("m", {0, 0, 0}, {1, 1, 1}));
    structure->deformations()["d"] = AnatomicalStructureDeformation(ScaledIso3(Eigen::Vector3d(0, 0, 0)));
    small.addAnatomicalStructure("S", std::move(structure));
    blocks.emplace_back("small-collection.brx", fileOf(DataList{&small}));

    // The first member is empty and the second holds a single plane, z = 0, so the two can be told
    // apart by content.
    ASCSet set(false);
    set.add(std::make_unique<GenericASC>());
    auto second = std::make_unique<GenericASC>();
    second->planes()["p"].replace(Eigen::Vector4d(0, 0, 1, 0));
    set.add(std::move(second));
    blocks.emplace_back("set-of-two.brx", fileOf(DataList{&set}));
    return blocks;
}
}    // namespace Revududu::SampleData
