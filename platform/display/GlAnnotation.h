#pragma once

#include "platform/display/GlObject.h"

#include <Eigen/Core>

#include <string>

namespace Revududu
{
/// The host's base of GL objects that mark something in the scene (points, arrows, lines,
/// planes): drawn in one colour (RGB in [0, 1]) with an opacity, points and lines of a size in
/// screen pixels, and an optional text label placed next to the object, shifted by an offset
/// in screen pixels. Records what it would draw with.
class GlAnnotation : public GlObject
{
public:
    ~GlAnnotation() override;

    const Eigen::Vector3d& color() const { return m_color; }
    void setColor(const Eigen::Vector3d& color);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool showLabel() const { return m_showLabel; }
    void setShowLabel(bool show);
    const std::string& labelText() const { return m_labelText; }
    void setLabelText(std::string text);
    const Eigen::Vector2d& labelPixelOffset() const { return m_labelPixelOffset; }
    void setLabelPixelOffset(const Eigen::Vector2d& offset);
    float pointSize() const { return m_pointSize; }
    void setPointSize(float size);
    float lineWidth() const { return m_lineWidth; }
    void setLineWidth(float width);

protected:
    GlAnnotation();

private:
    Eigen::Vector3d m_color = Eigen::Vector3d::Ones();
    double m_alpha = 1.0;
    bool m_showLabel = false;
    std::string m_labelText;
    Eigen::Vector2d m_labelPixelOffset = Eigen::Vector2d::Zero();
    float m_pointSize = 5.0f;
    float m_lineWidth = 1.0f;
};
}    // namespace Revududu
