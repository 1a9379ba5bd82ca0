#pragma once

#include "platform/ml/DataElement.h"

#include <Eigen/Core>

#include <vector>

namespace Revududu::ML
{
/// Keypoints as a model takes them: one entry per batch entry (image); each entry holds one
/// list per keypoint, of the positions (world mm) where that keypoint lies (usually one).
class KeypointSet : public DataElement
{
public:
    using Keypoints = std::vector<std::vector<Eigen::Vector3d>>;

    explicit KeypointSet(std::vector<Keypoints> batch)
        : m_batch(std::move(batch))
    {
    }

    const std::vector<Keypoints>& batch() const { return m_batch; }

private:
    std::vector<Keypoints> m_batch;
};
}    // namespace Revududu::ML
