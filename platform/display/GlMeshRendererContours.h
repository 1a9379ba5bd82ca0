#pragma once

namespace Revududu
{
/// The host's renderer that draws where a mesh cuts a slice view, as lines. Its settings are
/// GlMeshRendererContours::DisplayOptions (platform/display/GlMeshRendererContoursDisplayOptions.h),
/// usable without any GL; the drawing itself belongs to the GL display.
class GlMeshRendererContours
{
public:
    class DisplayOptions;
};
}    // namespace Revududu
