#pragma once

#include "platform/display/GlPointBasedAnnotation.h"

#include <memory>

namespace Revududu
{
class Spline;

/// The host's GL object that draws a smooth curve, as a line or as a tube.
///
/// The curve runs through the sampled curve of the spline it shows while `pointsFromSpline` is
/// set, read afresh at each draw; once points are handed over with setPoints(), clearing the
/// flag makes it draw the smooth curve through those instead. A tube has a thickness (mm) and
/// ends at the curve parameter tubeEndT (0 the first control point, 1 the last).
///
/// It owns the spline when constructed so; otherwise the spline must outlive it.
class GlSpline : public GlPointBasedAnnotation
{
public:
    /// How the curve is drawn.
    enum class RenderMode3d : int
    {
        Curve = 0,
        Tube = 1,
    };

    GlSpline(Spline* spline, bool owns);
    ~GlSpline() override;

    Spline* spline() const { return m_spline; }
    std::string typeName() const override;
    void drawProjected(ProjectionCanvas& canvas) const override;
    /// The box of what is drawn: the spline's sampled curve while pointsFromSpline is set,
    /// otherwise the points handed over.
    Geometry::AlignedBox bounds() const override;

    RenderMode3d renderMode() const { return m_renderMode; }
    void setRenderMode(RenderMode3d mode);
    double tubeThickness() const { return m_tubeThickness; }
    void setTubeThickness(double thickness);
    double tubeEndT() const { return m_tubeEndT; }
    void setTubeEndT(double t);

    /// Whether the curve follows the spline's own points (see the class comment). A plain
    /// member, as the host's header offers it: writing it is not counted.
    bool pointsFromSpline = true;

private:
    Spline* m_spline;
    std::unique_ptr<Spline> m_owned;
    RenderMode3d m_renderMode = RenderMode3d::Curve;
    double m_tubeThickness = 1.0;
    double m_tubeEndT = 1.0;
};
}    // namespace Revududu
