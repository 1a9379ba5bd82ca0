#pragma once

#include "platform/display/GlObject.h"

#include <Eigen/Core>

#include <memory>

namespace Revududu
{
class PointCloud;

/// The host's GL object that draws a point cloud as points of one size (screen pixels), in a
/// colour (RGB in [0, 1]) with an opacity, or coloured by the cloud's own data. Records what it
/// would draw with.
///
/// It owns the point cloud when constructed so; otherwise the cloud must outlive it. The
/// material mode is also a display setting that data components store (as its integer value).
class GlPointCloud : public GlObject
{
public:
    /// Where the points' colour comes from. Texture precedes Color here, unlike for meshes.
    enum class MaterialMode : int
    {
        Uniform = 0,
        Texture = 1,
        Color = 2,
        Label = 3,
    };

    GlPointCloud(PointCloud* pointCloud, bool owns);
    ~GlPointCloud() override;

    PointCloud* pointCloud() const { return m_pointCloud; }
    /// The cloud's world bounds.
    Geometry::AlignedBox bounds() const override;
    std::string typeName() const override;
    void drawProjected(ProjectionCanvas& canvas) const override;

    const Eigen::Vector3d& color() const { return m_color; }
    void setColor(const Eigen::Vector3d& color);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool showLabel() const { return m_showLabel; }
    void setShowLabel(bool show);
    /// Also drawn in 2-D (slice) views.
    bool showIn2D() const { return m_showIn2D; }
    void setShowIn2D(bool show);
    float pointSize() const { return m_pointSize; }
    void setPointSize(float size);
    MaterialMode materialMode() const { return m_materialMode; }
    void setMaterialMode(MaterialMode mode);

private:
    PointCloud* m_pointCloud;
    std::unique_ptr<PointCloud> m_owned;
    Eigen::Vector3d m_color = Eigen::Vector3d::Ones();
    double m_alpha = 1.0;
    bool m_showLabel = false;
    bool m_showIn2D = false;
    float m_pointSize = 5.0f;
    MaterialMode m_materialMode = MaterialMode::Uniform;
};
}    // namespace Revududu
