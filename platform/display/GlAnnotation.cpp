/*
 * Stores the appearance settings shared by marking objects. Each setter saves its value and then
 * calls recordWrite(), even when the value is unchanged.
 */
#include "platform/display/GlAnnotation.h"

namespace Revududu
{
GlAnnotation::GlAnnotation() = default;

GlAnnotation::~GlAnnotation() = default;

void GlAnnotation::setColor(const Eigen::Vector3d& color)
{
    m_color = color;
    recordWrite();
}

// The value is stored as given, without clamping to a range.
void GlAnnotation::setAlpha(double alpha)
{
    m_alpha = alpha;
    recordWrite();
}

void GlAnnotation::setShowLabel(bool show)
{
    m_showLabel = show;
    recordWrite();
}

// Changing the text does not switch the label on; that is setShowLabel()'s flag.
void GlAnnotation::setLabelText(std::string text)
{
    m_labelText = std::move(text);
    recordWrite();
}

void GlAnnotation::setLabelPixelOffset(const Eigen::Vector2d& offset)
{
    m_labelPixelOffset = offset;
    recordWrite();
}

void GlAnnotation::setPointSize(float size)
{
    m_pointSize = size;
    recordWrite();
}

void GlAnnotation::setLineWidth(float width)
{
    m_lineWidth = width;
    recordWrite();
}
}    // namespace Revududu
