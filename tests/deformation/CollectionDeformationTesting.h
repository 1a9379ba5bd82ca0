#pragma once

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/ScopedLogCapture.h"
#include "tests/model/CollectionTestSupport.h"

#include <Eigen/Core>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// Keypoints by key (world, mm).
using KeypointSet = std::map<std::string, Eigen::Vector3d>;

/// Three keypoints spread enough to fix a similarity, shifted by `offset`.
inline KeypointSet spreadKeypoints(const Eigen::Vector3d& offset)
{
    return {{"a", offset + Eigen::Vector3d(0, 0, 0)},
            {"b", offset + Eigen::Vector3d(10, 0, 0)},
            {"c", offset + Eigen::Vector3d(0, 6, 2)}};
}

/// Adds a generic structure with those keypoints under the identifier and returns it.
inline AnatomicalStructure* addWithKeypoints(GenericASC& collection, const std::string& identifier,
                                             const KeypointSet& keypoints)
{
    AnatomicalStructure* structure = addGeneric(collection, identifier);
    for (const auto& [key, position] : keypoints)
        structure->keypoints()[key] = position;
    return structure;
}

/// A collection of empty generic structures with these identifiers, in order.
inline std::unique_ptr<GenericASC> collectionOf(const std::vector<std::string>& identifiers)
{
    auto collection = std::make_unique<GenericASC>();
    for (const std::string& identifier : identifiers)
        addGeneric(*collection, identifier);
    return collection;
}

inline Eigen::Vector3d keypointOf(const AnatomicalStructure& structure, const std::string& key)
{
    return structure.keypoints()[key].value();
}

/// The captured messages of that level in the collection-deformation category.
inline std::vector<std::string> deformationMessages(const ScopedLogCapture& log, int level)
{
    std::vector<std::string> texts;
    for (const Log::Message& message : log.messages(level))
        if (message.category == "RivizedPlugin.ASCDeformation")
            texts.push_back(message.text);
    return texts;
}
}    // namespace Revududu::Testing
