/*
 * Logs each render request: option values are copied, while the mesh, view state and transparency
 * are kept as addresses, usable only while the caller's objects live.
 */
#include "platform/display/GlMeshRendererContours.h"

#include "platform/display/GlMeshRendererContoursDisplayOptions.h"

namespace Revududu
{
GlMeshRendererContours::GlMeshRendererContours() = default;

GlMeshRendererContours::~GlMeshRendererContours() = default;

void GlMeshRendererContours::render(const MeshGl& mesh, const DisplayOptions& options, const GL::ViewState& viewState,
                                    const GL::OrderIndependentTransparency* transparency) const
{
    // Follows RenderCall's field order; ColorMode::LineColor is stored as 3.
    m_calls.push_back({&mesh, options.lineColor.value(), options.lineWidth.value(),
                       static_cast<int>(options.colorMode.value()), &viewState, transparency});
}
}    // namespace Revududu
