#pragma once

#include "platform/algo/Algorithm.h"

#include <vector>

namespace Revududu
{
class PointCloud;

/// Combines point clouds into one: their points in world coordinates (the output's matrix is
/// the identity), in input order. A single input gives a copy of it in world coordinates; no
/// input (or only null ones) gives no output and status Error.
///
/// The inputs are referred to, not owned, and stay unchanged.
class CombinePointCloudsAlgorithm : public Algorithm
{
public:
    explicit CombinePointCloudsAlgorithm(std::vector<PointCloud*> pointClouds);
    ~CombinePointCloudsAlgorithm() override;

    void compute() override;
    /// The combined point cloud as the only item; empty before a successful compute() and
    /// after the output was taken.
    OwningDataList takeOutput() override;

private:
    std::vector<PointCloud*> m_pointClouds;
    std::unique_ptr<PointCloud> m_output;
};
}    // namespace Revududu
