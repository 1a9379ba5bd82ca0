#pragma once

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>

#include <functional>
#include <memory>
#include <string>

namespace Revududu::Testing
{
/// A triangle fan of `vertices` points around `centre` (world, mm), each face labelled 1.
inline std::unique_ptr<Mesh> fan(const Eigen::Vector3d& centre, int vertices)
{
    auto mesh = std::make_unique<Mesh>("fan");
    mesh->addVertex(centre);
    for (int i = 1; i < vertices; ++i)
        mesh->addVertex(centre + Eigen::Vector3d(std::cos(i * 0.1), std::sin(i * 0.1), 0.01 * i));
    for (int i = 1; i + 1 < vertices; ++i)
        mesh->addFace({0u, std::uint32_t(i), std::uint32_t(i + 1)});
    return mesh;
}

inline void addMesh(AnatomicalStructure& structure, const std::string& key, std::unique_ptr<Mesh> mesh,
                    const std::string& owner)
{
    structure.meshes()[key] = std::move(mesh);
    structure.meshes()[key].modify([&owner](Properties& attributes) { attributes.setParam("owner", owner); });
}

inline std::string ownerOf(const AnatomicalStructure& structure, const std::string& key)
{
    std::string owner;
    structure.meshes()[key].attributes().param("owner", owner);
    return owner;
}

/// A crop of an unsigned 8-bit lattice of unit spacing whose voxel (0,0,0) centre lies at the
/// world origin: `offset` is the crop's first voxel, `value` gives each voxel's label from its
/// world position.
inline std::unique_ptr<SharedImageSet> latticeCrop(const Eigen::Vector3i& offset, const Eigen::Vector3i& dims,
                                                   const std::function<unsigned char(const Eigen::Vector3d&)>& value)
{
    ImageDescriptorWorld descriptor(ImageDescriptor(PixelType::UnsignedByte, dims), Eigen::Matrix4d::Identity());
    descriptor.matrixToWorld.block<3, 1>(0, 3) = offset.cast<double>() + 0.5 * (dims.cast<double>() - Eigen::Vector3d::Ones());
    auto image = std::make_shared<SharedImage>(descriptor);
    auto* typed = dynamic_cast<TypedImage<unsigned char>*>(image->mem());
    std::size_t i = 0;
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x)
                typed->pointer()[i++] = value((offset + Eigen::Vector3i(x, y, z)).cast<double>());
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::move(image));
    return set;
}
}    // namespace Revududu::Testing
