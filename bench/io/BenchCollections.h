#pragma once

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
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

/// n structures, each with a 100×100-vertex mesh, a 64³ float image and a keypoint.
inline std::unique_ptr<GenericASC> collectionOf(int n)
{
    initialisePlugin();
    auto collection = std::make_unique<GenericASC>();
    for (int i = 0; i < n; ++i)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>("S" + std::to_string(i));
        auto mesh = std::make_unique<Mesh>("mesh");
        mesh->beginUpdate();
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                mesh->addVertex(Eigen::Vector3d(x, y, 0.01 * x * y + i));
        for (std::uint32_t y = 0; y + 1 < 100; ++y)
            for (std::uint32_t x = 0; x + 1 < 100; ++x)
            {
                const std::uint32_t v = y * 100 + x;
                mesh->addFace({v, v + 1, v + 100});
                mesh->addFace({v + 1, v + 101, v + 100});
            }
        mesh->endUpdate();
        auto image = std::make_shared<TypedImage<float>>(ImageDescriptor(PixelType::Float, Eigen::Vector3i(64, 64, 64)));
        for (std::size_t k = 0; k < image->size(); ++k)
            image->pointer()[k] = float(k % 1000) * 0.5f;
        auto set = std::make_unique<SharedImageSet>();
        set->add(std::make_shared<SharedImage>(image));
        structure->meshes().set("mesh", std::move(mesh));
        structure->images().set("image", std::move(set));
        structure->keypoints()["centre"] = Eigen::Vector3d(1, 2, i);
        const std::string identifier = structure->identifier();
        collection->addAnatomicalStructure(identifier, std::move(structure));
    }
    return collection;
}
}    // namespace Revududu::Bench
