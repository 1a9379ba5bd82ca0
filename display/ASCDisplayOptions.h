#pragma once

#include "platform/data/DataComponent.h"
#include "platform/core/Parameter.h"
#include "platform/core/NotCopyable.h"
#include "platform/core/SignalReceiver.h"
#include "platform/display/GlMesh.h"
#include "platform/display/GlPointCloud.h"

#include <string>

namespace Revududu
{
/// How an anatomical structure collection is shown: the data component that every collection
/// carries (one per collection, in its data-component list), holding the display parameters
/// that the host's property editor shows and every configuration stores, plus the hidden
/// "version" of that layout.
///
/// The parameters travel through property trees: configure() reads those present (and leaves
/// the others), then announces the component's change once; configuration() writes them all.
/// Copies, assignments and the host's clone and assign all go through a configuration.
/// Equality compares the ten values that change what is shown, not "showLabels",
/// "showDebugLabels" or "version".
///
/// The ordered style sheets of the display ("StyleSheets") and the built-in sheets are not
/// part of this component yet.
class ASCDisplayOptions : public DataComponent<ASCDisplayOptions>, public SignalReceiver, public Utils::NotCopyable
{
public:
    /// Which structures' images are shown.
    enum class ImageDisplayMode : int
    {
        None = 0,
        Focus = 1,
        All = 2,
        Other = 3,
    };

    /// How graph edges are drawn.
    enum class GraphRenderMode : int
    {
        None = 0,
        CurveEdges = 1,
        DiameterEdges = 2,
        Other = 3,
    };

    /// The default display parameters, with their labels and editor hints.
    ASCDisplayOptions();
    /// A default component configured from the other's configuration.
    ASCDisplayOptions(const ASCDisplayOptions& other);
    /// Configures this component from the other's configuration.
    ASCDisplayOptions& operator=(const ASCDisplayOptions& other);
    ~ASCDisplayOptions() override;

    /// Reads every parameter the tree holds; a null tree changes nothing. Announces the
    /// component's change once at the end in both cases.
    void configure(const Properties* properties) override;
    /// Writes every parameter; "version" with the single attribute "hidden" = "true".
    void configuration(Properties* properties) const override;

    std::string id() const override { return "ASCDisplayOptions"; }
    bool operator==(const ASCDisplayOptions& other) const;

    Parameter<GlMesh::RenderMode3d> meshRenderMode{"meshRenderMode", GlMesh::RenderMode3d::Surface, this};
    Parameter<GlMesh::MaterialMode> meshMaterialMode{"meshMaterialMode", GlMesh::MaterialMode::Uniform, this};
    Parameter<bool> drawMeshCrossSections{"drawMeshCrossSections", false, this};
    /// Opacity of meshes without a style of their own, from 0 to 1.
    Parameter<double> meshAlpha{"meshAlpha", 1.0, this};
    Parameter<bool> showLabels{"showLabels", false, this};
    Parameter<bool> showDebugLabels{"showDebugLabels", false, this};
    Parameter<ImageDisplayMode> showImages{"showImages", ImageDisplayMode::None, this};
    Parameter<bool> showSplines{"showSplines", true, this};
    Parameter<bool> showPointclouds{"showPointclouds", true, this};
    Parameter<GlPointCloud::MaterialMode> pointcloudMaterialMode{"pointcloudMaterialMode",
                                                                  GlPointCloud::MaterialMode::Uniform, this};
    Parameter<bool> showPlanes{"showPlanes", false, this};
    Parameter<GraphRenderMode> graphRenderMode{"graphRenderMode", GraphRenderMode::CurveEdges, this};
    /// The layout of the stored parameters; older files are upgraded from it.
    Parameter<int> version{"version", 2, this};
};
}    // namespace Revududu
