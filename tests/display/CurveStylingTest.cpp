/*
 * Checks how style rules and per-entry attributes become the state of GL splines, polylines and
 * graphs. The fixture holds one spline and one graph with the GL objects made from them. A test
 * installs rules, calls a style helper and reads the result off the GL object or, for graphs, off
 * the options kept in the graph's components. Rules have to be installed before the styling call
 * that should use them. The GL objects carry their state from one call to the next, and several
 * tests use that to show which fields a styling leaves alone.
 */
#include "tests/display/StylingFixture.h"

#include "platform/data/Graph.h"
#include "platform/data/Spline.h"
#include "platform/display/GlGraphDisplayOptions.h"

#include <gtest/gtest.h>

using namespace Revududu;
using Revududu::Testing::DescribedStructure;
using Revududu::Testing::StylingFixture;
using Visualiser = AnatomicalStructureVisualiser;

namespace
{
class CurveStylingTest : public StylingFixture
{
protected:
    // Styles both forms of the curve from the same spline, rules and attributes, so a test can see
    // which of the two is shown and which is left hidden.
    void styleSpline()
    {
        Visualiser::updateGlSpline("s", spline, *glSpline, components, classes, structure, attributes);
        Visualiser::updateGlPolyLine("s", spline, *polyLine, components, classes, structure, attributes);
    }
    void styleGraph() { Visualiser::updateGlGraph("g", graph, *glGraph, components, classes, structure, attributes); }
    // The options are looked up in the graph's component list, not in the GL graph, so the callers
    // style the graph first.
    const GlGraph::DisplayOptions& graphOptions() const
    {
        const auto* options = graph.components().get<GlGraph::DisplayOptions>();
        EXPECT_NE(options, nullptr);
        return *options;
    }

    Spline spline{{Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(2, 1, 0)}};
    // Members are initialised in declaration order, so the spline and the graph have to stand
    // above the GL objects made from them.
    std::unique_ptr<GlSpline> glSpline = Visualiser::createGlSpline(spline);
    std::unique_ptr<GlPolyLine> polyLine = Visualiser::createGlPolyLine(spline);
    Graph graph;
    std::unique_ptr<GlGraph> glGraph = Visualiser::createGlGraph(graph);
};
}    // namespace

TEST_F(CurveStylingTest, TheSmoothCurveShowsUnlessItIsExplicitlyOff)
{
    // Equal points at a different address: a later change of the spline reaches the GL spline only
    // when it is styled again.
    EXPECT_NE(glSpline->spline(), &spline) << "the GL spline draws its own copy";
    EXPECT_EQ(glSpline->spline()->getPoints(), spline.getPoints());
    EXPECT_EQ(polyLine->points(), spline.getPoints());
    EXPECT_FALSE(glSpline->visible());
    EXPECT_FALSE(polyLine->visible());

    useRules("");
    // The points change after both GL objects were made, which tells apart what styling refreshes:
    // the visible GL spline takes the two new points, the hidden polyline stays with its three old
    // ones.
    spline.setPoints({Eigen::Vector3d(5, 5, 5), Eigen::Vector3d(6, 6, 6)});
    styleSpline();
    EXPECT_TRUE(glSpline->visible());
    EXPECT_FALSE(polyLine->visible());
    EXPECT_EQ(glSpline->renderMode(), GlSpline::RenderMode3d::Curve);
    EXPECT_EQ(glSpline->pointSize(), 0.0f);
    EXPECT_EQ(glSpline->lineWidth(), 1.0f);
    EXPECT_EQ(glSpline->points(), spline.getPoints());
    EXPECT_FALSE(glSpline->pointsFromSpline);
    EXPECT_NE(polyLine->points(), spline.getPoints()) << "a hidden polyline keeps its points";

    // Switching the smooth curve off swaps the two forms, and the polyline now catches up with the
    // points it missed while hidden. The number after the slash in the colour is read as alpha,
    // here 0.5.
    useRules("Splines { smooth_spline: 0; line_width: 2; point_size: 3; color: (0 1 0 / 0.5); }");
    styleSpline();
    EXPECT_FALSE(glSpline->visible());
    EXPECT_TRUE(polyLine->visible());
    EXPECT_EQ(polyLine->points(), spline.getPoints());
    EXPECT_EQ(polyLine->lineWidth(), 2.0f);
    EXPECT_EQ(polyLine->pointSize(), 3.0f);
    EXPECT_EQ(polyLine->color(), Eigen::Vector3d(0, 1, 0));
    EXPECT_EQ(polyLine->alpha(), 0.5);
}

TEST_F(CurveStylingTest, ATubeEndsWhereTheEntrySaysAndAThinCurveKeepsTheTubeSettings)
{
    useRules("Splines { tube_thickness: 2.5; tube_end_t: 0.5; }");
    // The entry's attribute wins over the rule, so the tube ends at 0.8 and not at 0.5. The
    // thickness has no attribute here and comes from the rule.
    attributes.setParam("tubeEndT", 0.8);
    styleSpline();
    EXPECT_EQ(glSpline->renderMode(), GlSpline::RenderMode3d::Tube);
    EXPECT_EQ(glSpline->tubeThickness(), 2.5);
    EXPECT_EQ(glSpline->tubeEndT(), 0.8);

    // A thickness of 0 selects the thin curve, and the tube settings are then not written. The
    // thickness still reading 2.5 is the telling value, since the attribute set above would give
    // 0.8 in either case.
    useRules("Splines { tube_thickness: 0; tube_end_t: 0.3; }");
    styleSpline();
    EXPECT_EQ(glSpline->renderMode(), GlSpline::RenderMode3d::Curve);
    EXPECT_EQ(glSpline->tubeThickness(), 2.5);
    EXPECT_EQ(glSpline->tubeEndT(), 0.8);
}

TEST_F(CurveStylingTest, AnEmptyStyleDrawsTheGraphWithTheHostsDefaults)
{
    EXPECT_FALSE(glGraph->visible());
    useRules("");
    styleGraph();
    EXPECT_TRUE(glGraph->visible());
    EXPECT_EQ(glGraph->graph(), &graph);
    const GlGraph::DisplayOptions& options = graphOptions();
    const auto& general = options.generalOptions.value();
    EXPECT_EQ(general.lineColor.value(), Eigen::Vector4d::Ones());
    EXPECT_EQ(general.pointColor.value(), Eigen::Vector4d::Ones());
    EXPECT_EQ(options.featureCircleOptions.value().circleColor.value(), Eigen::Vector4d::Ones());
    EXPECT_EQ(options.featureColorMapOptions.value().colormap.value(), GlColormap::Preset::Viridis);
    EXPECT_EQ(general.pointSize.value(), 8.0);
    EXPECT_EQ(general.lineWidth.value(), 3.0);
    EXPECT_TRUE(general.onlyNonTrivialNodes.value());
    EXPECT_FALSE(general.showNodeLabels.value());
    EXPECT_FALSE(general.showDirection.value());
    EXPECT_TRUE(general.showPoints.value());
    EXPECT_TRUE(general.showLines.value());
    // A feature name that no rule sets is left empty and tests as false.
    EXPECT_FALSE(options.featureCircleOptions.value().featureName.value());
    EXPECT_FALSE(options.featureColorMapOptions.value().edgeFeatureName.value());
    EXPECT_FALSE(options.featureColorMapOptions.value().nodeFeatureName.value());
}

TEST_F(CurveStylingTest, NodeLabelsAloneKeepTheGraphVisible)
{
    // One remaining part is enough to show the graph: lines, points and circles are off, and the
    // labels alone keep it visible.
    useRules("Graphs { visibility_line: 0; visibility_point: 0; visibility_circle_visualization: 0; "
             "show_node_labels: 1; }");
    styleGraph();
    EXPECT_TRUE(glGraph->visible());
    EXPECT_FALSE(graphOptions().generalOptions.value().showLines.value());
    EXPECT_FALSE(graphOptions().generalOptions.value().showPoints.value());
    EXPECT_TRUE(graphOptions().generalOptions.value().showNodeLabels.value());

    // A fresh GL graph carries no visibility over from the styling above. The new rules replace
    // the old sheet, so the labels fall back to their default of off and nothing is left to draw.
    GlGraph hidden(&graph);
    useRules("Graphs { visibility_line: 0; visibility_point: 0; visibility_circle_visualization: 0; }");
    Visualiser::updateGlGraph("g", graph, hidden, components, classes, structure, attributes);
    EXPECT_FALSE(hidden.visible());
}

TEST_F(CurveStylingTest, FeatureNamesAreWrittenWhenPresentAndCirclesOffClearTheirs)
{
    useRules("Graphs { circle_visualization_feature_name: radius; line_blending_edge_feature_name: flow; "
             "colormap: Jet; }");
    styleGraph();
    EXPECT_EQ(graphOptions().featureCircleOptions.value().featureName.value(), "radius");
    EXPECT_EQ(graphOptions().featureColorMapOptions.value().edgeFeatureName.value(), "flow");
    EXPECT_FALSE(graphOptions().featureColorMapOptions.value().nodeFeatureName.value());
    EXPECT_EQ(graphOptions().featureColorMapOptions.value().colormap.value(), GlColormap::Preset::Jet);

    // The rule still names "radius", but switching the circles off wins and clears the name that
    // the styling before had written.
    useRules("Graphs { circle_visualization_feature_name: radius; visibility_circle_visualization: 0; }");
    styleGraph();
    EXPECT_FALSE(graphOptions().featureCircleOptions.value().featureName.value());
}

TEST_F(CurveStylingTest, RestylingAGraphWithTheSameStyleChangesNoOption)
{
    useRules("Graphs { color_line: (1 0 0); point_size: 4; line_blending_node_feature_name: degree; }");
    styleGraph();
    int changes = 0;
    SignalReceiver receiver;
    // Connected after the first styling, so the writes that set the options up are not counted.
    graph.components().get<GlGraph::DisplayOptions>()->signalParametersChanged.connect(&receiver,
                                                                                       [&changes] { ++changes; });
    styleGraph();
    EXPECT_EQ(changes, 0);
    // Only the point size differs, 4 against 5. This also proves that the counter is connected,
    // without which the zero above would mean nothing. How many announcements one change makes is
    // left open.
    useRules("Graphs { color_line: (1 0 0); point_size: 5; line_blending_node_feature_name: degree; }");
    styleGraph();
    EXPECT_GT(changes, 0);
}
