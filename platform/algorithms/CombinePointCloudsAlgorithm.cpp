/*
 * Concatenates the points of several clouds after moving each into world coordinates. compute()
 * stores the result in a member that takeOutput() moves out, so a second take needs a new
 * compute().
 */
#include "platform/algorithms/CombinePointCloudsAlgorithm.h"

#include "platform/data/PointCloud.h"

#include <Eigen/Geometry>

namespace Revududu
{
CombinePointCloudsAlgorithm::CombinePointCloudsAlgorithm(std::vector<PointCloud*> pointClouds)
    : m_pointClouds(std::move(pointClouds))
{
    // Dropping nulls here makes the emptiness check in compute() sufficient before front() is
    // used.
    std::erase(m_pointClouds, nullptr);
}

CombinePointCloudsAlgorithm::~CombinePointCloudsAlgorithm() = default;

void CombinePointCloudsAlgorithm::compute()
{
    m_output.reset();
    if (m_pointClouds.empty())
    {
        setStatus(Error);
        return;
    }
    std::vector<Eigen::Vector3d> points;
    for (const PointCloud* cloud : m_pointClouds)
    {
        const Eigen::Matrix4d toWorld = cloud->matrixToWorld();
        for (const Eigen::Vector3d& p : cloud->points())
            points.push_back((toWorld * p.homogeneous()).head<3>());
    }
    // The joined cloud takes its name from the first non-null input.
    m_output = std::make_unique<PointCloud>(std::move(points), 0, 0, m_pointClouds.front()->name());
    setStatus(Success);
}

OwningDataList CombinePointCloudsAlgorithm::takeOutput()
{
    return OwningDataList::of(std::move(m_output));
}
}    // namespace Revududu
