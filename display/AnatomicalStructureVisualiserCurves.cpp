// The GL objects of stored splines (a smooth curve or tube, and the polyline through the
// control points) and graphs.

#include "display/AnatomicalStructureVisualiser.h"
#include "display/ObjectStyle.h"
#include "platform/data/DataComponentList.h"
#include "platform/data/Graph.h"
#include "platform/data/Spline.h"
#include "platform/display/GlGraphDisplayOptions.h"

namespace Revududu
{
namespace
{
using RivizedPlugin::ContentType;

/// Line and point settings that the curve and the polyline share.
void setCurveStyle(GlPointBasedAnnotation& curve, const ObjectStyle& style, const Spline& spline)
{
    // One RGBA value feeds two setters: its first three components become the colour and the
    // fourth the opacity, so a style's "color" also decides how transparent the line is.
    const Eigen::Vector4d color = style.color("color");
    // The points are taken again from the stored spline on every visible restyle, which is how
    // control points edited in place reach the GL object.
    curve.setPoints(spline.getPoints());
    curve.setShowLabel(style.read("show_label_text", false));
    // The default size is 0, so a style has to give a "point_size" to ask for markers at the
    // control points. Graphs and keypoints start from 8 and 5 instead.
    curve.setPointSize(style.read("point_size", 0.0f));
    curve.setLineWidth(float(style.read("line_width", 1.0)));
    curve.setColor(color.head<3>());
    curve.setAlpha(color[3]);
}
}    // namespace

std::unique_ptr<GlSpline> AnatomicalStructureVisualiser::createGlSpline(const Spline& spline)
{
    // The object gets its own heap copy and the flag that makes it the owner, so it never holds a
    // pointer into the store's spline.
    auto glSpline = std::make_unique<GlSpline>(new Spline(spline), true);
    glSpline->setVisible(false);
    return glSpline;
}

void AnatomicalStructureVisualiser::updateGlSpline(const std::string& key, const Spline& spline, GlSpline& glSpline,
                                                   DataComponentList& dataComponents,
                                                   const std::set<std::string>& pseudoClasses,
                                                   const AnatomicalStructure& structure,
                                                   const Properties& entryAttributes)
{
    // The style is looked up under the Splines content type, as for the polyline, so both objects
    // of one entry follow the same rules and cannot disagree about "smooth_spline".
    const ObjectStyle style(dataComponents, structure, ContentType::Splines, key, entryAttributes, pseudoClasses);
    styleGlSpline(style, key, spline, glSpline, structure, entryAttributes);
}

void AnatomicalStructureVisualiser::styleGlSpline(const ObjectStyle& style, const std::string&, const Spline& spline,
                                                  GlSpline& glSpline, const AnatomicalStructure&,
                                                  const Properties& entryAttributes)
{
    // A missing "smooth_spline" counts as true here, so a spline without any styling is drawn as
    // the smooth curve. The polyline's test must stay the exact complement of this default, or
    // both objects or neither would show.
    glSpline.setVisible(style.read("visibility", true) && style.read("smooth_spline", true));
    if (!glSpline.visible())
        return;
    const double thickness = style.read("tube_thickness", 0.0);
    setCurveStyle(glSpline, style, spline);
    // The curve now runs through the points just given, not the copy it was made with.
    glSpline.pointsFromSpline = false;
    // The style gives the starting value, 1.0 when it says nothing, and the entry's own "tubeEndT"
    // attribute then takes precedence. With 0.8 in the style and 0.5 on the entry, the tube ends
    // at 0.5.
    double tubeEnd = style.read("tube_end_t", 1.0);
    entryAttributes.param("tubeEndT", tubeEnd);
    // Only a thickness above zero makes a tube; zero and negative values both give the plain
    // curve. The render mode is written in either case because the same GL object may have been a
    // tube at the previous restyle. The tube's thickness and end are left alone in curve mode.
    if (thickness > 0.0)
    {
        glSpline.setRenderMode(GlSpline::RenderMode3d::Tube);
        glSpline.setTubeThickness(thickness);
        glSpline.setTubeEndT(tubeEnd);
    }
    else
        glSpline.setRenderMode(GlSpline::RenderMode3d::Curve);
}

std::unique_ptr<GlPolyLine> AnatomicalStructureVisualiser::createGlPolyLine(const Spline& spline)
{
    auto polyLine = std::make_unique<GlPolyLine>();
    // These points only serve until the first restyle that shows the polyline, which sets them
    // again.
    polyLine->setPoints(spline.getPoints());
    polyLine->setVisible(false);
    return polyLine;
}

void AnatomicalStructureVisualiser::updateGlPolyLine(const std::string& key, const Spline& spline,
                                                     GlPolyLine& polyLine, DataComponentList& dataComponents,
                                                     const std::set<std::string>& pseudoClasses,
                                                     const AnatomicalStructure& structure,
                                                     const Properties& entryAttributes)
{
    const ObjectStyle style(dataComponents, structure, ContentType::Splines, key, entryAttributes, pseudoClasses);
    styleGlPolyLine(style, key, spline, polyLine, structure, entryAttributes);
}

void AnatomicalStructureVisualiser::styleGlPolyLine(const ObjectStyle& style, const std::string&, const Spline& spline,
                                                    GlPolyLine& polyLine, const AnatomicalStructure&, const Properties&)
{
    // Of a spline's two objects at most one shows: the polyline only where the smooth curve
    // is explicitly off.
    const std::optional<bool> smooth = style.read<bool>("smooth_spline");
    // Comparing the optional with false is deliberate: an empty optional is not equal to false.
    // Unset gives a hidden polyline, true gives a hidden one and false shows it. Writing !smooth
    // instead would test for emptiness and show the polyline exactly where the option is missing.
    polyLine.setVisible(style.read("visibility", true) && smooth == false);
    if (!polyLine.visible())
        return;
    setCurveStyle(polyLine, style, spline);
}

std::unique_ptr<GlGraph> AnatomicalStructureVisualiser::createGlGraph(const Graph& graph)
{
    // The GL graph keeps the address it is given, so the stored graph has to stay alive for as
    // long as it may be drawn.
    auto glGraph = std::make_unique<GlGraph>(&graph);
    glGraph->setVisible(false);
    return glGraph;
}

void AnatomicalStructureVisualiser::updateGlGraph(const std::string& key, const Graph& graph, GlGraph& glGraph,
                                                  DataComponentList& dataComponents,
                                                  const std::set<std::string>& pseudoClasses,
                                                  const AnatomicalStructure& structure,
                                                  const Properties& entryAttributes)
{
    const ObjectStyle style(dataComponents, structure, ContentType::Graphs, key, entryAttributes, pseudoClasses);
    styleGlGraph(style, key, graph, glGraph, structure, entryAttributes);
}

void AnatomicalStructureVisualiser::styleGlGraph(const ObjectStyle& style, const std::string&, const Graph& graph,
                                                 GlGraph& glGraph, const AnatomicalStructure&, const Properties&)
{
    // A graph's visibility is put together from its four parts. Lines, circles and points are on
    // by default and node labels are off; the object is hidden only when all four are off. With
    // nothing but node labels on, it stays visible while lines and points are switched off one by
    // one below.
    const bool nodeLabels = style.read("show_node_labels", false);
    const bool lines = style.read("visibility_line", true);
    const bool circles = style.read("visibility_circle_visualization", true);
    const bool points = style.read("visibility_point", true);
    glGraph.setVisible(lines || circles || points || nodeLabels);
    if (!glGraph.visible())
        return;
    const Eigen::Vector4d lineColor = style.color("color_line");
    const Eigen::Vector4d pointColor = style.color("color_point");
    const Eigen::Vector4d circleColor = style.color("color_circle_visualization");
    const std::string colormap = style.read<std::string>("colormap", "Viridis");
    // The pointer is renewed on each visible restyle, so the object draws the graph that was
    // passed in with this style.
    glGraph.setGraph(&graph);

    // The options live on the graph, so that they stay with it when its GL object is replaced;
    // they are options of the drawing, not content, hence the cast.
    auto& options = const_cast<Graph&>(graph).components().getOrCreate<GlGraph::DisplayOptions>();
    // These are references into the options held by the graph's components. Taking them by value
    // would send every setValue below into a temporary copy and the drawing would not change.
    GlGraph::DisplayOptions::GeneralOptions& general = options.generalOptions.value();
    GlGraph::DisplayOptions::FeatureCircleOptions& circle = options.featureCircleOptions.value();
    GlGraph::DisplayOptions::FeatureColorMapOptions& colorMap = options.featureColorMapOptions.value();
    general.lineColor.setValue(lineColor);
    general.pointColor.setValue(pointColor);
    circle.circleColor.setValue(circleColor);
    general.onlyNonTrivialNodes.setValue(style.read("only_draw_nontrivial_nodes", true));
    general.showNodeLabels.setValue(nodeLabels);
    // Circles are switched off by clearing the feature name, since no separate flag is written for
    // them. With "visibility_circle_visualization" false the name becomes empty even if the style
    // gives one.
    circle.featureName.setValue(circles ? style.read<std::string>("circle_visualization_feature_name") : std::nullopt);
    // Read without a default, so a style that no longer names a feature clears the name left by an
    // earlier restyle. The same holds for the node feature.
    colorMap.edgeFeatureName.setValue(style.read<std::string>("line_blending_edge_feature_name"));
    colorMap.nodeFeatureName.setValue(style.read<std::string>("line_blending_node_feature_name"));
    colorMap.colormap.setValue(GlColormap::stringToPreset(colormap));
    general.showDirection.setValue(style.read("draw_direction_on_lines", false));
    general.pointSize.setValue(style.read("point_size", 8.0));
    general.showPoints.setValue(points);
    general.lineWidth.setValue(style.read("line_width", 3.0));
    general.showLines.setValue(lines);
}
}    // namespace Revududu
