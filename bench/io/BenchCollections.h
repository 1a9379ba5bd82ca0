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

/// n structures, each with a 100×100-vertex mesh, a 64³ float image and a keypoint.
inline std::unique_ptr<GenericASC> collectionOf(int n)
{
    initialisePlugin();
    auto collection = std::make_unique<GenericASC>();
    for (int i = 0; i < n; ++i)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>("S" + std::to_string(i));
        structure->meshes().set("mesh", gridMesh("mesh", i));
        structure->images().set("image", rampImageSet());
        structure->keypoints()["centre"] = Eigen::Vector3d(1, 2, i);
        const std::string identifier = structure->identifier();
        collection->addAnatomicalStructure(identifier, std::move(structure));
    }
    return collection;
}
}    // namespace Revududu::Bench
