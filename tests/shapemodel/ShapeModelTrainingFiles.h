#pragma once

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/algo/FactoryRegistry.h"
#include "platform/algo/HostAlgorithmFactory.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/TemporaryDirectory.h"
#include "plugin/RivizedPlugin.h"
#include "tools/sampledata/SampleCollections.h"

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Revududu::Testing
{
/// A closed mesh around `centre`: an ellipsoid with the half-axis `radius` along x and a quarter
/// of it along y and z, whose surface bulges by the amounts a and b in two smooth patterns, the
/// shape variation a model should find. Slender, it keeps the registration's grid (a hundred
/// voxels along the longest extent) small across the other two axes.
inline std::unique_ptr<Mesh> bulgedSphere(const Eigen::Vector3d& centre, double radius, double a, double b)
{
    return SampleData::sphericalSurface("sphere", centre, 2, [=](const Eigen::Vector3d& u) {
        const Eigen::Vector3d slender(1.0, 0.25, 0.25);
        return Eigen::Vector3d(radius * (1.0 + a * (u.x() * u.x() - 1.0 / 3.0) + b * u.y() * u.z()) *
                               slender.cwiseProduct(u));
    });
}

/// Which meshes a collection of the tests holds: per structure identifier, its mesh keys.
using MeshLayout = std::vector<std::pair<std::string, std::vector<std::string>>>;

/// A collection of closed meshes laid out as given, 30 mm apart; a training sample bulges each
/// mesh by its own coefficients, derived from (a, b), and the mean shape is (0, 0).
inline std::unique_ptr<GenericASC> trainingShape(const MeshLayout& layout, double a, double b)
{
    auto collection = std::make_unique<GenericASC>();
    int index = 0;
    for (const auto& [identifier, keys] : layout)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>(identifier);
        for (const std::string& key : keys)
        {
            const double turn = 1.3 * index;
            structure->meshes().set(key, bulgedSphere(Eigen::Vector3d(30.0 * index, 0, 0), 10 - index,
                                                      a * std::cos(turn) - b * std::sin(turn),
                                                      a * std::sin(turn) + b * std::cos(turn)));
            ++index;
        }
        collection->addAnatomicalStructure(identifier, std::move(structure));
    }
    return collection;
}

/// Sets the process up as a host does: its own loaders, then the plug-in initialised (file
/// types, structure types and registration methods).
inline void registerTrainingFileLoaders()
{
    static const std::unique_ptr<RivizedPlugin::RivizedPlugin> plugin = [] {
        FactoryRegistry::get().addAlgorithmFactory(std::make_unique<HostAlgorithmFactory>());
        auto p = std::make_unique<RivizedPlugin::RivizedPlugin>();
        p->init();
        return p;
    }();
}

/// A directory of `count` training files "sample-<k>.brx", each a collection named "sample
/// <k>" of the layout, but file `otherIndex` of `otherLayout`.
struct TrainingDirectory
{
    TrainingDirectory(int count, const MeshLayout& layout, const MeshLayout& otherLayout = {}, int otherIndex = -1)
    {
        registerTrainingFileLoaders();
        for (int k = 0; k < count; ++k)
        {
            const double a = 0.15 * std::sin(1.7 * k + 0.3), b = 0.12 * std::cos(2.3 * k);
            auto sample = trainingShape(k == otherIndex ? otherLayout : layout, a, b);
            sample->setName(fmt::format("sample {}", k));
            RevududuFile(path(k)).save(DataList{sample.get()});
        }
    }
    std::string path(int k) const { return (folder.path() / fmt::format("sample-{}.brx", k)).string(); }
    std::string text() const { return folder.path().string(); }

    Filesystem::TemporaryDirectory folder;
};
}    // namespace Revududu::Testing
