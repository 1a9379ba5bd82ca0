#include "platform/algo/MeshIoAlgorithm.h"
#include "platform/algo/StlFormat.h"
#include "platform/core/ByteWriter.h"
#include "platform/core/KeyedHash.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TemporaryDirectory.h"
#include "tests/platform/algo/SampleData.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
using Corner = std::array<float, 3>;

/// `count` distinct finite corners that all share one hash under the FNV-1a of the bits of their
/// coordinates by which the STL reader once merged its vertices, as a file aiming at it would
/// hold them. FNV-1a's prime is 2^40 + 0x1b3: the high half of the state after the second word
/// is a short sum over that word's bits, solved for directly, and the third word then gives the
/// state wanted.
std::vector<Corner> cornersSharingOneFnvHash(std::size_t count)
{
    constexpr std::uint64_t basis = 1469598103934665603ull;
    constexpr std::uint64_t prime = 1099511628211ull;
    constexpr std::uint64_t primeLow = 0x1b3;
    std::uint64_t inverse = prime;
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - prime * inverse;
    const auto hash = [](const std::array<std::uint32_t, 3>& words) {
        std::uint64_t h = basis;
        for (const std::uint32_t word : words)
            h = (h ^ word) * prime;
        return h;
    };
    const std::uint64_t target = hash({1, 2, 3});
    const std::uint64_t beforeLast = target * inverse;
    const auto usable = [](std::uint32_t bits) {
        // -0 is read as 0, a position another corner may have.
        return std::isfinite(std::bit_cast<float>(bits)) && bits != 0x80000000u;
    };
    std::vector<Corner> corners;
    for (std::uint32_t first = 1; corners.size() < count; ++first)
    {
        const std::uint32_t x = std::bit_cast<std::uint32_t>(float(first));
        const std::uint64_t afterFirst = (basis ^ x) * prime;
        const auto high = std::uint32_t(afterFirst >> 32);
        // The second word's bits, ^ the low half of afterFirst, are `l` = top << 24 | middle; the
        // high half of l * prime is (middle << 8) + 0x1b3 * high + carry, carry = (0x1b3 * l) >> 32.
        for (std::uint64_t top = 0; top < 256; ++top)
            for (std::uint64_t carry = (primeLow * (top << 24)) >> 32;
                 carry <= (primeLow * ((top + 1) << 24)) >> 32 && corners.size() < count; ++carry)
            {
                const std::uint32_t middle = std::uint32_t(beforeLast >> 32) - std::uint32_t(primeLow * high) -
                                             std::uint32_t(carry);
                const std::uint64_t l = top << 24 | middle >> 8;
                const auto y = std::uint32_t(l) ^ std::uint32_t(afterFirst);
                const auto z = std::uint32_t(((afterFirst ^ y) * prime) ^ beforeLast);
                if ((middle & 0xff) == 0 && usable(y) && usable(z) && hash({x, y, z}) == target)
                    corners.push_back({float(first), std::bit_cast<float>(y), std::bit_cast<float>(z)});
            }
    }
    return corners;
}

/// Binary STL of triangles made of the corners, three at a time.
ByteBuffer binaryStlOf(const std::vector<Corner>& corners)
{
    ByteBuffer bytes(80, 0);
    ByteWriter out(bytes);
    out.write(std::uint32_t(corners.size() / 3));
    for (std::size_t t = 0; t + 3 <= corners.size(); t += 3)
    {
        for (int i = 0; i < 3; ++i)
            out.write(0.f);
        for (std::size_t k = t; k < t + 3; ++k)
            for (const float coordinate : corners[k])
                out.write(coordinate);
        out.write(std::uint16_t(0));
    }
    return bytes;
}

struct MeshIoAlgorithmTest : ::testing::Test
{
    std::string path(const std::string& name) const { return (folder.path() / name).string(); }

    bool write(std::vector<Mesh*> meshes, const std::string& file)
    {
        MeshIoAlgorithm writer(std::move(meshes));
        writer.setLocation(file);
        writer.compute();
        return writer.status() == Algorithm::Success;
    }

    std::unique_ptr<Mesh> read(const std::string& file)
    {
        MeshIoAlgorithm reader;
        reader.setLocation(file);
        reader.compute();
        std::vector<std::unique_ptr<Mesh>> meshes = reader.takeOutput().extractAll<Mesh>();
        if (reader.status() != Algorithm::Success || meshes.size() != 1)
            return nullptr;
        return std::move(meshes[0]);
    }

    Filesystem::TemporaryDirectory folder;
};
}    // namespace

TEST_F(MeshIoAlgorithmTest, BinaryStlHoldsTheWorldTrianglesAndReadsBackWelded)
{
    auto mesh = sampleMesh();
    ASSERT_TRUE(write({mesh.get()}, path("Revududu.Liver.stl")));
    auto read = this->read(path("Revududu.Liver.stl"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->name(), "Revududu.Liver");
    EXPECT_EQ(read->matrix(), Eigen::Matrix4d::Identity());
    ASSERT_EQ(read->numberOfVertices(), 4) << "the twelve corners weld into the four vertices";
    ASSERT_EQ(read->numberOfFaces(), 4);
    const Eigen::Affine3d toWorld(mesh->matrixToWorld());
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 3; ++k)
        {
            const Eigen::Vector3d expected = toWorld * mesh->vertex(int(mesh->faceVertices(f)[std::size_t(k)]));
            EXPECT_TRUE(read->vertex(int(read->faceVertices(f)[std::size_t(k)])).isApprox(expected, 1e-6));
        }
    EXPECT_EQ(read->faceVertices(0), (Mesh::Face{0, 1, 2}));
    EXPECT_EQ(read->faceVertices(3), (Mesh::Face{2, 1, 3}));
}

TEST_F(MeshIoAlgorithmTest, StoredNormalsPointOutOfTheTriangle)
{
    auto mesh = sampleMesh();
    ASSERT_TRUE(write({mesh.get()}, path("a.stl")));
    std::ifstream in(path("a.stl"), std::ios::binary);
    char header[84];
    in.read(header, sizeof(header));
    float record[12];
    in.read(reinterpret_cast<char*>(record), sizeof(record));
    const Eigen::Affine3d toWorld(mesh->matrixToWorld());
    const Eigen::Vector3d normal = toWorld.linear() * Eigen::Vector3d(0, 0, -1);    // face 0 lies in z = 0
    EXPECT_TRUE(Eigen::Vector3f(record[0], record[1], record[2]).cast<double>().isApprox(normal, 1e-6));
    EXPECT_NE(std::string(header, 5), "solid");
}

TEST_F(MeshIoAlgorithmTest, AsciiStlIsReadAndBrokenFilesAreRefused)
{
    std::ofstream(path("ascii.stl")) << "solid two triangles\n"
                                        " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n"
                                        "   vertex 0 1 0\n  endloop\n endfacet\n"
                                        " facet normal 0 0 1\n  outer loop\n   vertex 1 0 0\n   vertex 1 1 0\n"
                                        "   vertex -0 1.0e0 0\n  endloop\n endfacet\nendsolid two triangles\n";
    auto read = this->read(path("ascii.stl"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->name(), "ascii");
    EXPECT_EQ(read->numberOfVertices(), 4);
    EXPECT_EQ(read->faceVertices(1), (Mesh::Face{1, 3, 2}));

    // A number below single precision's smallest reads as zero; a normal, which is not used, may
    // lie beyond its largest.
    const auto facet = [](const std::string& normal, const std::string& corner) {
        return " facet normal " + normal + "\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex " + corner +
               "\n  endloop\n endfacet\n";
    };
    std::ofstream(path("extremes.stl")) << "solid extremes\n" + facet("1e39 0 1", "0 1 1e-50") + "endsolid\n";
    auto extremes = this->read(path("extremes.stl"));
    ASSERT_NE(extremes, nullptr);
    EXPECT_EQ(extremes->vertex(2), Eigen::Vector3d(0, 1, 0));

    struct Broken
    {
        const char* name;
        std::string content;
        std::string reason;    // empty: only that there is one
    };
    const Broken broken[] = {
        {"empty.stl", "", ""},
        {"cut.stl", "solid x\n facet normal 0 0 1\n outer loop\n vertex 0 0 0\n vertex 1 0",
         "ASCII STL ends inside facet 0"},
        {"words.stl", "solid x\n facet normal 0 0 one\n",
         "ASCII STL: the normal of facet 0 has \"one\" where a number should be"},
        {"binary.stl", std::string(84, '\0') + std::string("\x02\0\0\0", 4), ""},
        // A corner at no finite position, which every later computation would carry on.
        {"infinite.stl", "solid x\n" + facet("0 0 1", "0 1 0") + facet("0 0 1", "inf 0 0") + "endsolid x\n",
         "ASCII STL: facet 1 has a corner that is not a finite number"},
        {"beyond.stl", "solid x\n" + facet("0 0 1", "1e39 0 0") + "endsolid x\n",
         "ASCII STL: a corner of facet 0 has the coordinate \"1e39\", beyond the range of single precision"},
        {"two corners.stl", "solid x\n facet normal 0 0 1\n outer loop\n vertex 0 0 0\n vertex 1 0 0\n endloop\n",
         "ASCII STL: facet 0 does not have three vertices"},
        // Text after the last solid would be lost: it is no solid this reader could skip.
        {"after.stl", "solid x\n" + facet("0 0 1", "0 1 0") + "endsolid x\nfacet normal 0 0 1\n",
         "ASCII STL: \"solid\" or the end of the file expected after \"endsolid\", \"facet\" found"},
    };
    for (const Broken& b : broken)
    {
        SCOPED_TRACE(b.name);
        std::ofstream(path(b.name), std::ios::binary) << b.content;
        ScopedLogCapture log;
        EXPECT_EQ(this->read(path(b.name)), nullptr);
        ASSERT_EQ(log.messages(4).size(), 1u);
        EXPECT_EQ(log.messages(4)[0].category, "IO.MeshIoAlgorithm");
        if (!b.reason.empty())
        {
            EXPECT_EQ(log.messages(4)[0].text, "Cannot read " + path(b.name) + ": " + b.reason);
        }
    }
    ScopedLogCapture log;
    EXPECT_EQ(this->read(path("missing.stl")), nullptr);
}

// Corners chosen to share the hash the reader once merged vertices by cost what ordinary corners
// cost: 20,000 triangles of them once took 5.7 s to read against 0.13 s, every corner compared
// with all before it.
TEST_F(MeshIoAlgorithmTest, CornersChosenToShareOneHashCostWhatOrdinaryCornersCost)
{
    constexpr std::size_t corners = 3000;
    std::vector<Corner> ordinary;
    for (std::size_t i = 0; i < corners; ++i)
        ordinary.push_back({float(i), float(i % 7), float(i % 11)});
    const auto keysCompared = [](const std::vector<Corner>& chosen) {
        const std::uint64_t before = KeyedEqual::keysCompared();
        std::string error;
        const std::unique_ptr<Mesh> mesh = StlFormat::read(binaryStlOf(chosen), error);
        EXPECT_TRUE(mesh && mesh->numberOfVertices() == int(chosen.size())) << error;
        return KeyedEqual::keysCompared() - before;
    };
    const std::uint64_t ordinaryCost = keysCompared(ordinary);
    ASSERT_LE(ordinaryCost, corners);
    EXPECT_LE(keysCompared(cornersSharingOneFnvHash(corners)), 2 * ordinaryCost + 100);
}

// Exporters write a part per solid; VTK reads them all, and so do we: the mesh holds every
// solid's triangles.
TEST_F(MeshIoAlgorithmTest, EverySolidOfAnAsciiFileIsReadAsVtkReadsIt)
{
    const auto solid = [](const std::string& name, double x) {
        std::string text = "solid " + name + "\n";
        for (int k = 0; k < 3; ++k)
            text += " facet normal 0 0 1\n  outer loop\n   vertex " + std::to_string(x + k) + " 0 0\n   vertex " +
                    std::to_string(x + k + 1) + " 0 0\n   vertex " + std::to_string(x + k) + " 1 0\n  endloop\n endfacet\n";
        return text + "endsolid " + name + "\n";
    };
    std::ofstream(path("parts.stl")) << solid("first part", 0) + "\n" + solid("second", 10) + solid("", 20);
    auto read = this->read(path("parts.stl"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->numberOfFaces(), 9);
    EXPECT_EQ(read->bounds().min(), Eigen::Vector3d(0, 0, 0));
    EXPECT_EQ(read->bounds().max(), Eigen::Vector3d(23, 1, 0));

    RIVIZED_REQUIRE_TOOL(std::string(systemPython) + " -c 'import vtk'", "VTK for Python (python3-vtk9)");
    const ToolRun run =
        runTool(std::string(systemPython) + " " RIVIZED_TEST_SOURCE_DIR "/read_stl.py " + shellQuoted(path("parts.stl")));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const nlohmann::json seen = nlohmann::json::parse(run.output);
    EXPECT_EQ(seen["triangles"].get<int>(), read->numberOfFaces());
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_EQ(seen["bounds"][2 * axis].get<double>(), read->bounds().min()[axis]);
        EXPECT_EQ(seen["bounds"][2 * axis + 1].get<double>(), read->bounds().max()[axis]);
    }
}

// 64 GiB of zeros (a sparse file, which takes no room on disk) are no STL, as their first bytes
// show: the reader refuses them without reading them into memory.
TEST_F(MeshIoAlgorithmTest, AHugeFileThatIsNoStlIsRefusedFromItsFirstBytes)
{
    std::ofstream(path("zeros.stl")).close();
    std::filesystem::resize_file(path("zeros.stl"), std::uintmax_t(64) << 30);
    ScopedLogCapture log;
    EXPECT_EQ(read(path("zeros.stl")), nullptr);
    ASSERT_EQ(log.messages(4).size(), 1u);
    EXPECT_EQ(log.messages(4)[0].text, "Cannot read " + path("zeros.stl") +
                                           ": neither binary STL (its size does not match its triangle count) nor "
                                           "ASCII STL");
}

TEST_F(MeshIoAlgorithmTest, VtkReadsEveryWrittenFile)
{
    RIVIZED_REQUIRE_TOOL(std::string(systemPython) + " -c 'import vtk'", "VTK for Python (python3-vtk9)");
    auto first = sampleMesh();
    auto second = sampleMesh();
    second->setMatrix(Eigen::Matrix4d::Identity());
    const std::pair<std::string, std::vector<Mesh*>> files[] = {{"one.stl", {first.get()}},
                                                                {"two.stl", {first.get(), second.get()}}};
    for (const auto& [name, meshes] : files)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(write(meshes, path(name)));
        const ToolRun run = runTool(std::string(systemPython) + " " RIVIZED_TEST_SOURCE_DIR "/read_stl.py " + shellQuoted(path(name)));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const nlohmann::json seen = nlohmann::json::parse(run.output);
        Geometry::AlignedBox bounds;
        int triangles = 0;
        for (const Mesh* mesh : meshes)
        {
            bounds.addBox(mesh->bounds());
            triangles += mesh->numberOfFaces();
        }
        EXPECT_EQ(seen["triangles"].get<int>(), triangles);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(seen["bounds"][2 * axis].get<double>(), bounds.min()[axis], 1e-4);
            EXPECT_NEAR(seen["bounds"][2 * axis + 1].get<double>(), bounds.max()[axis], 1e-4);
        }
    }
}
