#pragma once

#include "platform/data/DataComponent.h"
#include "platform/core/Parameter.h"
#include "platform/core/SubProperty.h"
#include "platform/display/GlColormap.h"
#include "platform/display/GlGraph.h"

#include <Eigen/Core>

#include <optional>
#include <string>

namespace Revududu
{
/// How a graph is drawn: a data component of the graph, read by the GlGraph that draws it.
///
/// Three groups of settings, each stored as a sub-tree of the component's configuration:
/// "featureCircleOptions", "generalOptions" and "featureColorMapOptions", in this order.
/// Sizes and widths are in screen pixels; colours are RGBA in [0, 1].
class GlGraph::DisplayOptions : public DataComponent<GlGraph::DisplayOptions>
{
public:
    /// Circles around the nodes whose radius shows a node feature.
    class FeatureCircleOptions : public Configurable
    {
    public:
        /// How the feature value becomes the circle.
        enum class ScalingMode : int
        {
            Radius = 0,    ///< the value is the radius in mm
            Area = 1,      ///< the value is the circle's area in mm²
        };

        /// The node feature shown; none draws no circles.
        Parameter<std::optional<std::string>> featureName{"featureName", std::nullopt, this};
        Parameter<Eigen::Vector4d> circleColor{"circleColor", Eigen::Vector4d(1.0, 0.5, 0.0, 1.0), this};
        Parameter<ScalingMode> scalingMode{"scalingMode", ScalingMode::Radius, this};
        Parameter<bool> filled{"filled", false, this};
        Parameter<bool> showValues{"showValues", false, this};
        /// fmt format of a shown value.
        Parameter<std::string> valueFormat{"valueFormat", "{:.2f}", this};
    };

    /// Points for the nodes and lines for the edges.
    class GeneralOptions : public Configurable
    {
    public:
        Parameter<bool> showPoints{"showPoints", true, this};
        Parameter<double> pointSize{"pointSize", 8.0, this};
        Parameter<Eigen::Vector4d> pointColor{"pointColor", Eigen::Vector4d::Ones(), this};
        /// Leaves out the nodes with exactly two neighbours (the inner points of a branch).
        Parameter<bool> onlyNonTrivialNodes{"onlyNonTrivialNodes", true, this};
        Parameter<bool> showNodeLabels{"showNodeLabels", false, this};
        Parameter<bool> showLines{"showLines", true, this};
        Parameter<double> lineWidth{"lineWidth", 3.0, this};
        Parameter<Eigen::Vector4d> lineColor{"lineColor", Eigen::Vector4d::Ones(), this};
        /// Arrows along the edges of a directed graph.
        Parameter<bool> showDirection{"showDirection", false, this};
    };

    /// Lines coloured by an edge or node feature through a colour map.
    class FeatureColorMapOptions : public Configurable
    {
    public:
        Parameter<std::optional<std::string>> edgeFeatureName{"edgeFeatureName", std::nullopt, this};
        Parameter<std::optional<std::string>> nodeFeatureName{"nodeFeatureName", std::nullopt, this};
        Parameter<GlColormap::Preset> colormap{"colormap", GlColormap::Preset::Jet, this};
    };

    /// Registers the three groups, each built from a default group moved into its
    /// sub-property.
    DisplayOptions();

    std::string id() const override { return "GlGraphDisplayOptions"; }
    /// Equal when the configurations are.
    bool operator==(const DisplayOptions& other) const;

    SubProperty<FeatureCircleOptions> featureCircleOptions{"featureCircleOptions", FeatureCircleOptions()};
    SubProperty<GeneralOptions> generalOptions{"generalOptions", GeneralOptions()};
    SubProperty<FeatureColorMapOptions> featureColorMapOptions{"featureColorMapOptions", FeatureColorMapOptions()};
};
}    // namespace Revududu
