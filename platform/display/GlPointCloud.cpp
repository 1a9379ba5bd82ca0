/*
 * Draws a point cloud as discs over an X-ray frame and keeps its display settings. Setters store
 * and count a write; drawProjected() reads the cloud's points afresh each time, so changes to the
 * cloud appear at the next draw.
 */
#include "platform/display/GlPointCloud.h"
#include "platform/display/ProjectionCanvas.h"
#include <Eigen/Geometry>

#include "platform/data/PointCloud.h"

namespace Revududu
{
// With owns true, both members hold the same pointer and m_owned deletes the cloud on destruction,
// so nobody else may. Otherwise m_owned stays null.
GlPointCloud::GlPointCloud(PointCloud* pointCloud, bool owns)
    : m_pointCloud(pointCloud)
    , m_owned(owns ? pointCloud : nullptr)
{
}

GlPointCloud::~GlPointCloud() = default;

Geometry::AlignedBox GlPointCloud::bounds() const
{
    return m_pointCloud ? m_pointCloud->bounds() : Geometry::AlignedBox();
}

std::string GlPointCloud::typeName() const
{
    return "GlPointCloud";
}

void GlPointCloud::setColor(const Eigen::Vector3d& color)
{
    m_color = color;
    recordWrite();
}

void GlPointCloud::setAlpha(double alpha)
{
    m_alpha = alpha;
    recordWrite();
}

void GlPointCloud::setShowLabel(bool show)
{
    m_showLabel = show;
    recordWrite();
}

void GlPointCloud::setShowIn2D(bool show)
{
    m_showIn2D = show;
    recordWrite();
}

void GlPointCloud::setPointSize(float size)
{
    m_pointSize = size;
    recordWrite();
}

void GlPointCloud::setMaterialMode(MaterialMode mode)
{
    m_materialMode = mode;
    recordWrite();
}

void GlPointCloud::drawProjected(ProjectionCanvas& canvas) const
{
    if (!visible() || !m_pointCloud)
        return;
    // The product applies right to left: the cloud's own matrix first, then this object's.
    // Swapping them changes the result once rotations are involved.
    const Eigen::Affine3d toWorld(matrix() * m_pointCloud->matrixToWorld());
    std::vector<Eigen::Vector3d> points;
    points.reserve(m_pointCloud->points().size());
    for (const Eigen::Vector3d& p : m_pointCloud->points())
        points.push_back(toWorld * p);
    canvas.drawDiscs(points, m_pointSize, m_color.cast<float>(), m_alpha);
}
}    // namespace Revududu
