#pragma once

#include "model/ContentType.h"
#include "platform/core/NotCopyable.h"
#include "platform/core/Parameter.h"
#include "platform/core/SignalReceiver.h"
#include "platform/core/SubPropertyList.h"
#include "platform/data/DataComponent.h"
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
class AnatomicalStructureCollection;

/// How an anatomical structure collection is shown: the data component that every collection
/// carries (one per collection, in its data-component list), holding the ordered style sheets
/// whose rules style every shown object ("StyleSheets"), twelve display parameters that the
/// host's property editor shows and every configuration stores, and the hidden "version" of
/// that layout.
///
/// A new component holds five built-in sheets, enabled, in this order: "Default Values",
/// "Revududu System Selection behavior", "Revududu System Projective visualization",
/// "Revududu System Default Rivized Colors" (one colour per anatomy of the standard table) and
/// "Revududu System Hidden Attributes". Sheets that other code adds go before the last one.
///
/// The display parameters and fixed rules of "Default Values" (and "Images:focus" of the
/// selection sheet) follow each other: a parameter change is written into its rule; a change of
/// the sheet list is read back into the parameters. Neither direction echoes, and neither looks
/// at "enabled". Both stop where a sheet or rule they need is missing.
///
/// Everything travels through property trees: configure() reads what is present, the sheets
/// first (they are rebuilt only from a tree that holds "StyleSheets" blocks) and the parameters
/// second, so a stored parameter that contradicts its stored rule ends written into that rule.
/// A new component's parameters agree with its sheets, so what it stores comes back as it was.
/// configuration() writes one "StyleSheets" block per sheet, in list order (none for an empty
/// list, so such a configuration brings back the built-in sheets), and every parameter. Copies,
/// assignments and the host's clone and assign all go through a configuration. Equality
/// compares the ten values that change what is shown, not "showLabels", "showDebugLabels",
/// "version" or the sheets.
///
/// Announcements: configure() announces the component's change exactly once, at its end.
/// Otherwise a parameter set, a sheet added or removed and an edit inside a sheet each announce
/// it once, after the coupling has run, so whoever restyles on it sees the coupled rules.
class ASCDisplayOptions : public DataComponent<ASCDisplayOptions>, public SignalReceiver, public Utils::NotCopyable
{
public:
    using StyleSheet = RivizedPlugin::StyleSheet;
    using StyleRule = RivizedPlugin::StyleSheet::StyleRule;

    /// Which structures' images are shown.
    enum class ImageDisplayMode : int
    {
        None = 0,
        Focus = 1,
        All = 2,
        Other = 3,
    };

    /// How graphs are drawn: nothing, nodes and edges, or also the circles of a node feature
    /// (a diameter).
    enum class GraphRenderMode : int
    {
        None = 0,
        CurveEdges = 1,
        DiameterEdges = 2,
        Other = 3,
    };

    /// The default display parameters with their labels and editor hints, and the built-in
    /// sheets. The parameter defaults are not written into the sheets; the parameters are read
    /// back from them, so "graphRenderMode" says DiameterEdges, as the "Graphs" rule shows
    /// (its default stays CurveEdges).
    ASCDisplayOptions();
    /// A default component configured from the other's configuration.
    ASCDisplayOptions(const ASCDisplayOptions& other);
    /// Configures this component from the other's configuration.
    ASCDisplayOptions& operator=(const ASCDisplayOptions& other);
    ~ASCDisplayOptions() override;

    /// Reads the sheets (when the tree holds any), then every parameter the tree holds; a null
    /// tree changes nothing. Announces the component's change once at the end in every case.
    void configure(const Properties* properties) override;
    /// Writes every parameter; "version" with the single attribute "hidden" = "true".
    void configuration(Properties* properties) const override;

    std::string id() const override { return "ASCDisplayOptions"; }
    bool operator==(const ASCDisplayOptions& other) const;

    /// The first sheet of that name (byte for byte), or null.
    const StyleSheet* getStyleSheet(const std::string& name) const;
    StyleSheet* getStyleSheet(const std::string& name);
    /// Inserts the sheet before the first sheet named `insertBefore`, at the end when no sheet
    /// bears that name or none is given. Announces the list's change once.
    void addStyleSheet(StyleSheet sheet, const std::optional<std::string>& insertBefore);
    /// The first sheet of that name; when there is none, a new, enabled, empty one placed as
    /// addStyleSheet() places it (the only case that announces a change of the list).
    StyleSheet& getOrAppendStyleSheet(const std::string& name, const std::optional<std::string>& insertBefore);
    /// Removes every sheet of that name, announcing the list's change once per removed sheet.
    void removeStyleSheetsByName(const std::string& name);

    /// The rules of the enabled sheets, sheet by sheet in list order, each sheet's in rule
    /// order: later rules win when combined. Valid until the list or a sheet's rules change.
    std::vector<const StyleRule*> allStyles() const;

    /// The combined style of the object stored under `key` in the store of kind `type` of the
    /// collection's first structure with that identifier. Without such a structure, the rules
    /// are matched on identifier, kind and key with empty attribute sets.
    Properties combinedStyles(const AnatomicalStructureCollection& collection, const std::string& identifier,
                              RivizedPlugin::ContentType type, const std::string& key,
                              const std::optional<std::set<std::string>>& pseudoClasses) const;
    /// The combined style of the object stored under `key` in the structure's store of kind
    /// `type`: see combineMatchingRules(), with the structure's identifier and attributes and
    /// the attributes of the entry under `key` (none without an entry).
    Properties combinedStyles(const AnatomicalStructure& structure, RivizedPlugin::ContentType type,
                              const std::string& key,
                              const std::optional<std::set<std::string>>& pseudoClasses) const;
    /// The same for pseudo-classes in hand, without copying them: a style is combined for every
    /// object drawn.
    Properties combinedStyles(const AnatomicalStructureCollection& collection, const std::string& identifier,
                              RivizedPlugin::ContentType type, const std::string& key,
                              const std::set<std::string>& pseudoClasses) const;
    Properties combinedStyles(const AnatomicalStructure& structure, RivizedPlugin::ContentType type,
                              const std::string& key, const std::set<std::string>& pseudoClasses) const;

    /// The style of one object: the rules (in order) whose selectors match the structure
    /// (identifier and attributes; none given counts as empty), the kind, the key, the object's
    /// attributes (none given counts as empty) and the pseudo-classes (none given: none hold),
    /// combined with the object's attributes as its own. Rebuilt on every call.
    static Properties combineMatchingRules(const std::vector<const StyleRule*>& rules, const std::string& identifier,
                                           const Properties* structureAttributes, RivizedPlugin::ContentType type,
                                           const std::string& key, const Properties* objectAttributes,
                                           const std::optional<std::set<std::string>>& pseudoClasses);
    static Properties combineMatchingRules(const std::vector<const StyleRule*>& rules, const std::string& identifier,
                                           const Properties* structureAttributes, RivizedPlugin::ContentType type,
                                           const std::string& key, const Properties* objectAttributes,
                                           const std::set<std::string>& pseudoClasses);

    /// The style sheets, in the order they are combined and shown.
    SubPropertyList<StyleSheet> styleSheets{"StyleSheets", this};

    Parameter<GlMesh::RenderMode3d> meshRenderMode{"meshRenderMode", GlMesh::RenderMode3d::Surface, this};
    Parameter<GlMesh::MaterialMode> meshMaterialMode{"meshMaterialMode", GlMesh::MaterialMode::Uniform, this};
    Parameter<bool> drawMeshCrossSections{"drawMeshCrossSections", false, this};
    /// Opacity of every object without a style of its own, from 0 to 1 (not clamped).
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

    /// Connects the parameters and the sheet list to the coupling handlers.
    void connectCoupling();
    /// Writes declarations into the first rule of the sheet with that selector text (appending
    /// the rule when missing), with the read-back held off; false when there is no such sheet.
    bool writeCoupledRule(const std::string& sheetName, const RivizedPlugin::Selector& selector,
                          const StyleSheet::Edit& edit);
    void writeShowImages();
    /// Sets the parameters from the coupled rules, each without running its own write.
    void readBack();
    template <class T>
    void readBackInto(Parameter<T>& parameter, const T& value);

    // Declared last, so destroyed first: every coupling connection ends before any parameter
    // or sheet goes.
    SignalReceiver m_coupling;
};
}    // namespace Revududu
