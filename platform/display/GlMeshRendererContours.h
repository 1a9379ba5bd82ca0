#pragma once

#include <Eigen/Core>

#include <vector>

namespace Revududu
{
class MeshGl;

namespace GL
{
class OrderIndependentTransparency;
class ViewState;
}    // namespace GL

/// The host's renderer that draws where a mesh cuts a slice view, as lines. Its settings are
/// GlMeshRendererContours::DisplayOptions (platform/display/GlMeshRendererContoursDisplayOptions.h).
///
/// The stand-in draws no pixels: every render() call is recorded with the GPU mesh, the values
/// of the options at that moment and the view state and transparency buffers it was given.
class GlMeshRendererContours
{
public:
    class DisplayOptions;

    /// One render() call.
    struct RenderCall
    {
        const MeshGl* mesh = nullptr;
        Eigen::Vector4d lineColor = Eigen::Vector4d::Zero();
        double lineWidth = 0.0;
        /// The options' colour mode, as its integer value.
        int colorMode = 0;
        const GL::ViewState* viewState = nullptr;
        const GL::OrderIndependentTransparency* transparency = nullptr;
    };

    GlMeshRendererContours();
    ~GlMeshRendererContours();

    /// Draws the contours of the mesh in the view of that state; `transparency` may be null.
    void render(const MeshGl& mesh, const DisplayOptions& options, const GL::ViewState& viewState,
                const GL::OrderIndependentTransparency* transparency) const;

    /// Every call so far, oldest first.
    const std::vector<RenderCall>& renderCalls() const { return m_calls; }

private:
    // Drawing does not change the renderer; only the stand-in's record does.
    mutable std::vector<RenderCall> m_calls;
};
}    // namespace Revududu
