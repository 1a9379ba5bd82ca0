#pragma once

#include "model/ContentType.h"
#include "platform/data/DataComponent.h"
#include "platform/core/Parameter.h"
#include "platform/core/NotCopyable.h"
#include "platform/core/SignalReceiver.h"
#include "platform/core/SubPropertyList.h"
#include "platform/display/GlMesh.h"
#include "platform/display/GlPointCloud.h"
#include "style/StyleSheet.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;

/// How an anatomical structure collection is shown: the data component that every collection
/// carries (one per collection, in its data-component list), holding the ordered style sheets
/// whose rules style every shown object ("StyleSheets"), the display parameters that the
/// host's property editor shows and every configuration stores, and the hidden "version" of
/// that layout.
///
/// Everything travels through property trees: configure() reads what is present (and leaves
/// the rest; the sheets are rebuilt only from a tree that holds "StyleSheets" blocks), then
/// announces the component's change once; configuration() writes one "StyleSheets" block per
/// sheet, in list order, and every parameter. Copies, assignments and the host's clone and
/// assign all go through a configuration. Equality compares the ten values that change what is
/// shown, not "showLabels", "showDebugLabels", "version" or the sheets.
///
/// A new component holds the five built-in sheets, enabled, in this order: "Default Values",
/// "Revududu System Selection behavior", "Revududu System Projective visualization",
/// "Revududu System Default Rivized Colors", "Revududu System Hidden Attributes". Their rules
/// and their coupling to the display parameters are not part of this component yet.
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

    /// The rules of the enabled sheets, sheet by sheet in list order, each sheet's in rule
    /// order: later rules win when combined. Valid until the list or a sheet's rules change.
    std::vector<const RivizedPlugin::StyleSheet::StyleRule*> allStyles() const;
    /// The combined style of the object stored under `key` in the structure's store of that
    /// kind: the rules of allStyles() that match the structure (identifier and attributes), the
    /// kind, the key, the entry's attributes (none without an entry) and the pseudo-classes
    /// (none when absent), combined with the entry's attributes as the object's own.
    Properties combinedStyles(const AnatomicalStructure& structure, RivizedPlugin::ContentType type,
                              const std::string& key,
                              const std::optional<std::set<std::string>>& pseudoClasses) const;

    /// The style sheets, in the order they are combined and shown.
    SubPropertyList<RivizedPlugin::StyleSheet> styleSheets{"StyleSheets", this};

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

private:
    /// Fills the style-sheet list with the built-in sheets.
    void initDefaultStyles();
};
}    // namespace Revududu
