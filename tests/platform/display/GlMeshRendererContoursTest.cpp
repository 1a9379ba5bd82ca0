/*
 * Checks that each contour render call is logged with its mesh, view state, transparency and
 * option values. The option values have to be those at the time of the call.
 */
#include "platform/display/GlMeshRendererContours.h"
#include "platform/display/GlMeshRendererContoursDisplayOptions.h"
#include "platform/display/GlSliceView.h"
#include "platform/display/MeshGl.h"
#include "platform/display/OrderIndependentTransparency.h"
#include "platform/data/Mesh.h"

#include <gtest/gtest.h>

namespace Revududu
{
TEST(GlMeshRendererContoursTest, RecordsEachRenderWithTheOptionValuesOfThatMoment)
{
    Mesh mesh;
    const MeshGl gpuMesh(mesh);
    EXPECT_EQ(gpuMesh.mesh(), &mesh);

    GlMeshRendererContours::DisplayOptions options;
    const GlMeshRendererContours renderer;
    const GlSliceView view;
    const GL::OrderIndependentTransparency transparency;
    // The same options object serves both calls and is edited in between. Had the log kept a
    // reference to it, the first entry would show width 4.0 instead of 2.0.
    renderer.render(gpuMesh, options, view.viewState(), nullptr);
    options.lineColor.setValue(Eigen::Vector4d(1, 0, 0, 0.5));
    options.lineWidth.setValue(4.0);
    renderer.render(gpuMesh, options, view.viewState(), &transparency);

    const auto& calls = renderer.renderCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].mesh, &gpuMesh);
    EXPECT_EQ(calls[0].lineColor, Eigen::Vector4d::Ones());
    EXPECT_EQ(calls[0].lineWidth, 2.0);
    EXPECT_EQ(calls[0].colorMode, 3);
    // Mesh, view state and transparency are compared by address: the log points at the caller's
    // objects.
    EXPECT_EQ(calls[0].viewState, &view.viewState());
    EXPECT_EQ(calls[0].transparency, nullptr);
    EXPECT_EQ(calls[1].lineColor, Eigen::Vector4d(1, 0, 0, 0.5));
    EXPECT_EQ(calls[1].lineWidth, 4.0);
    EXPECT_EQ(calls[1].transparency, &transparency);
}
}    // namespace Revududu
