#pragma once

#include "bench/platform/BenchElements.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "plugin/RivizedPlugin.h"

#include <memory>
#include <string>

namespace Revududu::Bench
{
inline void initialisePlugin()
{
    static const std::unique_ptr<RivizedPlugin::RivizedPlugin> plugin = [] {
        auto p = std::make_unique<RivizedPlugin::RivizedPlugin>();
        p->init();
        return p;
    }();
}

/// n structures "S0", "S1", …, each given its objects by `fill` with its index.
template <class Fill>
std::unique_ptr<GenericASC> collectionOfStructures(int n, Fill&& fill)
{
    initialisePlugin();
    auto collection = std::make_unique<GenericASC>();
    for (int i = 0; i < n; ++i)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>("S" + std::to_string(i));
        fill(*structure, i);
        const std::string identifier = structure->identifier();
        collection->addAnatomicalStructure(identifier, std::move(structure));
    }
    return collection;
}

/// n structures, each with a 100×100-vertex mesh, a 64³ float image and a keypoint.
inline std::unique_ptr<GenericASC> collectionOf(int n)
{
    return collectionOfStructures(n, [](AnatomicalStructure& structure, int i) {
        structure.meshes().set("mesh", gridMesh("mesh", i));
        structure.images().set("image", rampImageSet());
        structure.keypoints()["centre"] = Eigen::Vector3d(1, 2, i);
    });
}

/// A 16³ float crop of a ball of 100 in a background of 0, which deflates as a structure's crop
/// does (to about a tenth).
inline std::unique_ptr<SharedImageSet> ballCrop()
{
    constexpr int size = 16;
    auto image = std::make_shared<TypedImage<float>>(ImageDescriptor(PixelType::Float, Eigen::Vector3i::Constant(size)));
    float* voxel = image->pointer();
    for (int z = 0; z < size; ++z)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                *voxel++ = (Eigen::Vector3d(x, y, z) - Eigen::Vector3d::Constant(7.5)).norm() < 6.0 ? 100.0f : 0.0f;
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::make_shared<SharedImage>(image));
    return set;
}

/// n structures, each with a 10×10-vertex mesh and a 16³ crop, as a spine's vertebrae with
/// their crops are: an archive of many small entries (3 per structure and the root metadata),
/// whose time goes into the work per entry as much as into deflating its bytes.
inline std::unique_ptr<GenericASC> smallEntriesCollectionOf(int n)
{
    return collectionOfStructures(n, [](AnatomicalStructure& structure, int i) {
        structure.meshes().set("mesh", gridMesh("mesh", i, 10));
        structure.images().set("image", ballCrop());
    });
}
}    // namespace Revududu::Bench
