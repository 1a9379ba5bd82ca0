/*
 * Keeps points in the local frame and passes each edit to m_updates, which emits at once or,
 * inside a bracket, when the bracket ends.
 */
#include "platform/data/PointCloud.h"

#include <Eigen/Geometry>

namespace Revududu
{
PointCloud::PointCloud(std::vector<Eigen::Vector3d> points, int, int, std::string name)
    : Data(std::move(name))
    , m_points(std::move(points))
{
}

// m_updates is not copied, so a copy made during an edit bracket starts outside it and emits its
// own signal.
PointCloud::PointCloud(const PointCloud& other)
    : Data(other)
    , m_points(other.m_points)
{
}

PointCloud::~PointCloud()
{
    // Called here because m_points is already destroyed when the base destructor runs.
    announceDeletion();
}

Geometry::AlignedBox PointCloud::bounds() const
{
    const Eigen::Affine3d toWorld(matrixToWorld());
    Geometry::AlignedBox box;
    for (const Eigen::Vector3d& p : m_points)
        box.addPoint(toWorld * p);
    return box;
}

void PointCloud::setPoint(int i, const Eigen::Vector3d& p)
{
    m_points[std::size_t(i)] = p;
    m_updates.changed();
}

void PointCloud::addPoint(const Eigen::Vector3d& p)
{
    m_points.push_back(p);
    m_updates.changed();
}

std::vector<Eigen::Vector3d> PointCloud::takeData()
{
    std::vector<Eigen::Vector3d> points;
    points.swap(m_points);
    m_updates.changed();
    return points;
}
}    // namespace Revududu
