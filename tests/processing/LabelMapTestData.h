#pragma once

#include "model/ASCSet.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"
#include "platform/image/LabelDataComponent.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Collections of box meshes and reference grids for the label-map conversions: a box whose
// faces lie on voxel borders covers a known set of voxel centres exactly.
namespace Revududu::Testing
{
/// A closed box between the corners `low` and `high` (world mm), faces wound counter-clockwise
/// seen from outside.
inline std::unique_ptr<Mesh> box(const Eigen::Vector3d& low, const Eigen::Vector3d& high)
{
    auto mesh = std::make_unique<Mesh>();
    for (int i = 0; i < 8; ++i)
        mesh->addVertex(Eigen::Vector3d(i & 1 ? high.x() : low.x(), i & 2 ? high.y() : low.y(),
                                        i & 4 ? high.z() : low.z()));
    const std::uint32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces)
        mesh->addFace({f[0], f[1], f[2]});
    return mesh;
}

/// A box of edge 2·half about `centre`.
inline std::unique_ptr<Mesh> cube(const Eigen::Vector3d& centre, double half)
{
    return box(centre.array() - half, centre.array() + half);
}

/// Adds a structure with the identifier holding the meshes under their keys.
inline GenericAnatomicalStructure& addStructure(AnatomicalStructureCollection& collection, const std::string& identifier,
                                                std::vector<std::pair<std::string, std::unique_ptr<Mesh>>> meshes)
{
    auto structure = std::make_unique<GenericAnatomicalStructure>(identifier);
    for (auto& [key, mesh] : meshes)
        structure->meshes()[key] = std::move(mesh);
    auto& added = *structure;
    collection.addAnatomicalStructure(std::move(structure));
    return added;
}

/// An image set of `frames` float frames of n³ voxels of 1 mm centred on the world origin,
/// each frame turned about z by `turn` radians more than the one before.
inline std::unique_ptr<SharedImageSet> referenceGrid(int n, int frames = 1, double turn = 0.0)
{
    auto set = std::make_unique<SharedImageSet>();
    for (int f = 0; f < frames; ++f)
    {
        ImageDescriptor d(PixelType::Float, Eigen::Vector3i(n, n, n), 1);
        d.setSpacing(Eigen::Vector3d::Ones(), true);
        auto image = std::make_shared<SharedImage>(MemImage::create(d));
        Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
        toWorld.topLeftCorner<3, 3>() = Eigen::AngleAxisd(turn * f, Eigen::Vector3d::UnitZ()).toRotationMatrix();
        image->setMatrixToWorld(toWorld);
        set->add(image);
    }
    return set;
}

/// The label table's names by value.
inline std::map<int, std::string> labelNames(const LabelDataComponent& table)
{
    std::map<int, std::string> names;
    for (const auto& [value, config] : table.labelConfigs())
        names[value] = config.name;
    return names;
}

/// A label table of the names by value, each coloured by the default palette.
inline std::unique_ptr<LabelDataComponent> labelTable(const std::map<int, std::string>& names)
{
    auto table = std::make_unique<LabelDataComponent>();
    for (const auto& [value, name] : names)
    {
        LabelDataComponent::LabelConfig config = LabelDataComponent::defaultLabelConfig(value);
        config.name = name;
        table->setLabelConfig(value, config);
    }
    return table;
}

/// How many voxels of the frame hold each value.
inline std::map<int, int> voxelCounts(const SharedImage& frame)
{
    std::map<int, int> counts;
    const auto& typed = dynamic_cast<const TypedImage<unsigned char>&>(*frame.mem());
    for (std::size_t i = 0; i < typed.size(); ++i)
        ++counts[typed.pointer()[i]];
    return counts;
}
}    // namespace Revududu::Testing
