#pragma once

#include "platform/core/Parameter.h"
#include "platform/core/Configurable.h"
#include "platform/display/GlMeshRendererContours.h"

#include <Eigen/Core>

namespace Revududu
{
/// How the contours of a mesh in a slice view are drawn: "lineColor" (RGBA in [0, 1], white),
/// "lineWidth" (screen pixels, 2) and "colorMode" (LineColor), registered in this order.
class GlMeshRendererContours::DisplayOptions : public Configurable
{
public:
    /// Where the colour of a contour comes from.
    enum class ColorMode : int
    {
        VertexColors = 0,    ///< the mesh's vertex colours along the cut
        FaceLabels = 1,      ///< a colour per face label
        MeshColor = 2,       ///< the colour the mesh is drawn with in 3D
        LineColor = 3,       ///< "lineColor"
    };

    DisplayOptions() = default;

    Parameter<Eigen::Vector4d> lineColor{"lineColor", Eigen::Vector4d::Ones(), this};
    Parameter<double> lineWidth{"lineWidth", 2.0, this};
    Parameter<ColorMode> colorMode{"colorMode", ColorMode::LineColor, this};
};
}    // namespace Revududu
