#pragma once

#include "platform/core/ByteBuffer.h"
#include "platform/core/ByteReader.h"
#include "platform/core/Parameter.h"
#include "platform/data/DataComponent.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <memory>

namespace Revududu::Testing
{
/// A data component with one setting, registered with the host under "SampleComponent".
struct SampleComponent : DataComponent<SampleComponent>
{
    static constexpr const char* componentId = "SampleComponent";
    std::string id() const override { return componentId; }
    bool operator==(const SampleComponent& other) const { return level.value() == other.level.value(); }
    Parameter<int> level{"level", 0, this};
};

inline Eigen::Matrix4d samplePose(double angle, const Eigen::Vector3d& translation)
{
    Eigen::Affine3d pose = Eigen::Translation3d(translation) * Eigen::AngleAxisd(angle, Eigen::Vector3d(1, 2, 3).normalized());
    return pose.matrix();
}

/// Frames of `frames` images of 4×3×2 voxels and `channels` channels, values counting up from
/// `first`, all placed alike unless `distinctPoses`.
template <class T>
std::unique_ptr<SharedImageSet> sampleImageSet(PixelType type, int frames, int channels, bool distinctPoses = false,
                                               double first = 1)
{
    auto set = std::make_unique<SharedImageSet>();
    for (int f = 0; f < frames; ++f)
    {
        ImageDescriptor d(type, Eigen::Vector3i(4, 3, 2), channels);
        d.setSpacing(Eigen::Vector3d(0.5, 1.25, 2.0), true);
        d.shift = -3.5;
        d.scale = 2.0;
        auto mem = std::make_shared<TypedImage<T>>(d);
        for (std::size_t i = 0; i < mem->size(); ++i)
            mem->pointer()[i] = T(first + double(i) + 100.0 * f);
        const Eigen::Matrix4d toWorld = samplePose(0.3 + (distinctPoses ? f : 0), Eigen::Vector3d(10, -20, 30));
        set->add(std::make_shared<SharedImage>(mem, toWorld.inverse()));
    }
    return set;
}

/// A closed tetrahedron, moved away from the origin, with labels and colours.
inline std::unique_ptr<Mesh> sampleMesh()
{
    auto mesh = std::make_unique<Mesh>("tetra");
    for (const Eigen::Vector3d& p : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(10, 0, 0), Eigen::Vector3d(0, 10, 0),
                                     Eigen::Vector3d(0, 0, 10)})
        mesh->addVertex(p);
    for (const Mesh::Face& f : {Mesh::Face{0, 2, 1}, Mesh::Face{0, 1, 3}, Mesh::Face{0, 3, 2}, Mesh::Face{1, 2, 3}})
        mesh->addFace(f);
    mesh->setMatrix(samplePose(0.7, Eigen::Vector3d(5, 6, 7)));
    return mesh;
}

inline std::unique_ptr<Mesh> sampleColouredMesh()
{
    auto mesh = sampleMesh();
    mesh->setFaceLabel(2, 7);
    mesh->setVertexColor(1, Eigen::Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    mesh->setHalfedgeColor(3, 1, Eigen::Vector4f(0.5f, 0.f, 0.f, 1.f));
    return mesh;
}

inline std::unique_ptr<Graph> sampleGraph()
{
    auto graph = std::make_unique<Graph>("vessels");
    graph->nodeFeatures().push_back({"flow"});
    graph->edgeFeatures().push_back({"length"});
    for (int i = 0; i < 3; ++i)
    {
        Graph::NodeInfo info;
        info.position = Eigen::Vector3d(i, 2.0 * i, -i);
        info.radius = 0.5 + i;
        info.features = {double(i) / 3};
        info.properties.setParam("branch", i);
        graph->addNode(info);
    }
    graph->addEdge(0, 1, Graph::EdgeInfo{{4.5}});
    graph->addEdge(1, 2);
    graph->setMatrix(samplePose(-0.2, Eigen::Vector3d(1, 1, 1)));
    return graph;
}

inline void expectSameImages(const SharedImageSet& a, const SharedImageSet& b, double matrixTolerance = 0)
{
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE(i);
        const ImageDescriptor& da = a.get(i)->descriptor();
        const ImageDescriptor& db = b.get(i)->descriptor();
        EXPECT_EQ(da.pixelType, db.pixelType);
        EXPECT_EQ(da.dimensions(), db.dimensions());
        EXPECT_EQ(da.channels, db.channels);
        EXPECT_TRUE(da.spacing.isApprox(db.spacing, 1e-6));
        EXPECT_NEAR(da.shift, db.shift, 1e-6);
        EXPECT_NEAR(da.scale, db.scale, 1e-6);
        const std::size_t bytes = da.numberOfElements() * (da.pixelType == PixelType::Double ? 8 : 4);
        if (da.pixelType == PixelType::Float || da.pixelType == PixelType::Double || da.pixelType == PixelType::Int)
        {
            EXPECT_EQ(std::memcmp(a.get(i)->mem()->data(), b.get(i)->mem()->data(), bytes), 0);
        }
        if (matrixTolerance == 0)
            EXPECT_EQ(a.get(i)->matrix(), b.get(i)->matrix());
        else
            EXPECT_TRUE(a.get(i)->matrix().isApprox(b.get(i)->matrix(), matrixTolerance))
                << a.get(i)->matrix() << "\n\n" << b.get(i)->matrix();
    }
}

/// Where block `block` of a container file without file properties starts; the file's size when
/// it has no such block.
inline std::size_t blockPosition(const ByteBuffer& file, std::size_t block)
{
    ByteReader in(file.data(), file.size());
    in.take(13);
    for (std::size_t i = 0; i < block; ++i)
    {
        in.read<std::uint32_t>();
        in.take(in.read<std::uint64_t>());
    }
    return in.failed() ? file.size() : in.position();
}

/// Gives block `block` of a container file without file properties another block type.
inline void setBlockType(ByteBuffer& file, std::size_t block, std::uint32_t type)
{
    const std::size_t position = blockPosition(file, block);
    ASSERT_LE(position + 4, file.size());
    for (std::size_t i = 0; i < 4; ++i)
        file[position + i] = std::uint8_t(type >> (8 * i));
}

/// Damages the mesh of block `block` of a container file without file properties: its vertex
/// count becomes far more than its block holds, so that the block's framing stays whole and
/// only the mesh cannot be read.
inline void damageMeshBlock(ByteBuffer& file, std::size_t block)
{
    ByteReader in(file.data(), file.size());
    in.take(blockPosition(file, block));
    in.read<std::uint32_t>();
    in.read<std::uint64_t>();
    in.readString();
    in.read<std::uint64_t>();
    const std::size_t vertexCount = in.position() + 16 * sizeof(double);
    ASSERT_FALSE(in.failed());
    ASSERT_LE(vertexCount + 4, file.size());
    for (std::size_t i = 0; i < 4; ++i)
        file[vertexCount + i] = 0xff;
}
}    // namespace Revududu::Testing
