/*
 * Builds a reproducible set of structures, without randomness, so that runs over the same anatomy
 * table time the same work. The two functions are tied by position: the states from
 * pseudoClassesOf(i) belong to element i of the returned vector, so its order matters to the
 * callers.
 */
#include "bench/display/StyledStructures.h"

#include "model/AnatomiesInfo.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"

#include <Eigen/Core>
#include <fmt/format.h>

namespace Revududu::Bench
{
std::vector<std::unique_ptr<GenericAnatomicalStructure>> styledStructures()
{
    std::vector<std::string> identifiers;
    for (const auto& [key, entry] : AnatomiesInfo::instance().anatomies)
        identifiers.push_back(key);
    // Extends names from the front of the same growing list, so the table must have at least one
    // entry. With 60 keys the first 40 get a continuation; with 30 the loop goes on to names
    // ending in ".part.part".
    for (std::size_t i = 0; identifiers.size() < 100; ++i)
        identifiers.push_back(identifiers[i] + ".part");

    std::vector<std::unique_ptr<GenericAnatomicalStructure>> structures;
    for (std::size_t s = 0; s < identifiers.size(); ++s)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>(identifiers[s]);
        if (s == 7)
            structure->attributes().setParam("hidden", std::string("true"));
        for (int i = 0; i < 12; ++i)
        {
            auto& entry = *structure->meshes().set(fmt::format("mesh.{:02d}", i), std::make_unique<Mesh>());
            // Meshes 1, 5 and 9 get the colour and meshes 5 and 11 the hiding attribute, so mesh 5
            // carries both.
            if (i % 4 == 1)
                entry.modify([](Properties& a) { a.setParam("color", std::string("#ff8000")); });
            if (i % 6 == 5)
                entry.modify([](Properties& a) { a.setParam("hidden_3d", std::string("true")); });
        }
        for (int i = 0; i < 10; ++i)
            structure->keypoints()[fmt::format("point.{:02d}", i)] = Eigen::Vector3d(i, s, 0);
        for (int i = 0; i < 4; ++i)
            structure->planes()[fmt::format("plane.{}", i)] = Eigen::Vector4d(0, 0, 1, i);
        for (int i = 0; i < 2; ++i)
        {
            structure->pointClouds().set(fmt::format("cloud.{}", i), std::make_unique<PointCloud>());
            structure->splines().set(fmt::format("spline.{}", i), std::make_unique<Spline>());
        }
        structures.push_back(std::move(structure));
    }
    return structures;
}

std::set<std::string> pseudoClassesOf(std::size_t index)
{
    const bool focused = index == 0;
    // Structure 0 is selected, so "any-selected" holds for the others too.
    return {focused ? "focus" : "!focus", focused ? "selected" : "!selected", "any-selected", "!is2d", "!projective"};
}
}    // namespace Revududu::Bench
