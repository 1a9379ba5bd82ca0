/*
 * Keeps the display parameters and certain rules of two built-in sheets in step. A parameter
 * change runs a handler that writes its rule through writeCoupledRule(); a change of the sheet
 * list runs readBack(), which turns the rules into parameter values. Both directions hang on the
 * receiver m_coupling, and each blocks the other's connection while it works, so a change goes
 * across once and does not bounce. Where one parameter stands for several flags, the write and the
 * read-back are inverse tables and have to be changed together.
 */
#include "display/ASCDisplayOptions.h"

#include "platform/core/SignalBlocker.h"
#include "platform/core/String.h"
#include "style/MaterialModeNames.h"

#include <functional>

namespace Revududu
{
namespace
{
using RivizedPlugin::Selector;
using RivizedPlugin::operator""_sel;
using Sheet = RivizedPlugin::StyleSheet;
using Rule = RivizedPlugin::StyleSheet::StyleRule;

// These names must equal, byte for byte, those the built-in sheets are created with. On a mismatch
// the writes find no sheet and readBack() returns early, so the coupling would stop without any
// error.
constexpr const char* defaultValuesSheet = "Default Values";
constexpr const char* selectionSheet = "Revududu System Selection behavior";

// The selectors of the rules the parameters are coupled to, parsed once. A rule is found by
// its canonical selector text: any rule whose selector reads the same is the coupled rule.
struct CoupledRules
{
    Selector any = "*"_sel.value();
    Selector meshes = "Meshes"_sel.value();
    Selector planes = "Planes"_sel.value();
    Selector keypoints = "Keypoints"_sel.value();
    Selector images = "Images"_sel.value();
    Selector focusedImages = "Images:focus"_sel.value();
    Selector splines = "Splines"_sel.value();
    Selector pointClouds = "PointClouds"_sel.value();
    Selector graphs = "Graphs"_sel.value();
};

const CoupledRules& coupledRules()
{
    // Lives until the program ends, which is what allows the handlers in connectCoupling() to keep
    // references to single selectors.
    static const CoupledRules rules;
    return rules;
}

const Rule* findRule(const Sheet& sheet, const Selector& selector)
{
    // Returns the first match. The texts are compared, so a rule loaded from a file is found just
    // like a built-in one.
    for (const Rule& rule : sheet.styleRules)
        if (rule.selector().str() == selector.str())
            return &rule;
    return nullptr;
}

// The declaration, when the rule holds one readable as T.
template <class T>
std::optional<T> declared(const Rule* rule, const char* name)
{
    // A missing rule, a missing declaration and a value not readable as T all give nothing, and
    // the callers then leave the parameter as it is.
    T value{};
    if (rule && rule->declarations().param(name, value))
        return value;
    return std::nullopt;
}

// The text of a material mode as the coupled rule holds it.
template <class Mode>
std::string materialText(Mode mode)
{
    return std::string(RivizedPlugin::materialModeName(mode));
}

// The mode a material text names, in any case; nothing for a text that names none.
template <class Mode>
std::optional<Mode> materialMode(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    // Lower-casing first makes "Uniform" and "uniform" name the same mode.
    return RivizedPlugin::materialModeNamed<Mode>(String::toLowerCopy(*text));
}
}    // namespace

bool ASCDisplayOptions::writeCoupledRule(const std::string& sheetName, const Selector& selector,
                                         const Sheet::Edit& edit)
{
    // Finds the sheet at the time of each write and keeps no pointer to it, since sheets may have
    // been added, removed or rebuilt since the last one.
    Sheet* sheet = getStyleSheet(sheetName);
    if (!sheet)
        return false;
    sheet->appendOrModify(selector, edit);
    return true;
}

// One parameter drives two rules in two sheets. None writes false to "Images" and false to
// "Images:focus", Focus writes false and true, All writes true and true. Other stands for a
// combination that the named modes do not cover, so it writes nothing and keeps the rules as they
// are.
void ASCDisplayOptions::writeShowImages()
{
    const ImageDisplayMode mode = showImages.value();
    if (mode == ImageDisplayMode::Other)
        return;
    const bool all = mode == ImageDisplayMode::All;
    const bool focused = mode == ImageDisplayMode::Focus || all;
    writeCoupledRule(defaultValuesSheet, coupledRules().images,
                     [all](Properties& d) { d.setParam("visibility", all); });
    writeCoupledRule(selectionSheet, coupledRules().focusedImages,
                     [focused](Properties& d) { d.setParam("visibility", focused); });
}

void ASCDisplayOptions::connectCoupling()
{
    const CoupledRules& rules = coupledRules();
    // Writes one parameter's value into "Default Values". The list's change must not run the
    // read-back (which would echo into the parameters); everyone else still hears it. The
    // component's own announcement is held back meanwhile: the parameter's relay, which runs
    // after this handler, announces the change once, with the rule already written.
    auto forward = [this](ParameterBase& parameter, std::function<void()> write) {
        parameter.signalValueChanged.connect(&m_coupling, [this, write = std::move(write)] {
            // Blocks only the connections made through m_coupling. Setting meshAlpha to 0.5, for
            // example, changes the "*" rule and so the list; other listeners of the list hear
            // that, but readBack() does not run.
            SignalBlocker noReadBack(styleSheets.signalValueChanged, m_coupling);
            SignalBlocker holdBack(signalParametersChanged);
            write();
        });
    };
    auto forwardDeclarations = [this, &forward](ParameterBase& parameter, const Selector& selector,
                                                std::function<void(Properties&)> declare) {
        // Keeps the selector by reference, so only members of the static coupledRules() may be
        // passed; a temporary would be gone by the time the parameter changes. The function to run
        // is moved in and owned by the handler.
        forward(parameter, [this, &selector, declare = std::move(declare)] {
            writeCoupledRule(defaultValuesSheet, selector, declare);
        });
    };

    forwardDeclarations(showPlanes, rules.planes,
                        [this](Properties& d) { d.setParam("visibility", showPlanes.value()); });
    forwardDeclarations(drawMeshCrossSections, rules.meshes, [this](Properties& d) {
        d.setParam("visibility_cross_section", drawMeshCrossSections.value());
    });
    // Goes into the "*" rule and thus reaches objects of every kind, not only meshes, unless a
    // later matching rule sets its own alpha.
    forwardDeclarations(meshAlpha, rules.any, [this](Properties& d) { d.setParam("alpha", meshAlpha.value()); });
    styleSheets.signalValueChanged.connect(&m_coupling, [this] { readBack(); });
    forwardDeclarations(meshRenderMode, rules.meshes, [this](Properties& d) {
        // The starting values are those of Surface, so each case changes only what differs: both
        // flags true for surface and wireframe, false and true for Wireframe, false and false for
        // Intersection. readBack() decodes the same four pairs.
        bool surface = true;
        bool wireframe = false;
        switch (meshRenderMode.value())
        {
        case GlMesh::RenderMode3d::Surface: break;
        case GlMesh::RenderMode3d::SurfaceAndWireframe: wireframe = true; break;
        case GlMesh::RenderMode3d::Wireframe:
            surface = false;
            wireframe = true;
            break;
        case GlMesh::RenderMode3d::Intersection: surface = false; break;
        }
        d.setParam("visibility_surface", surface);
        d.setParam("visibility_wireframe", wireframe);
    });
    forwardDeclarations(meshMaterialMode, rules.meshes, [this](Properties& d) {
        d.setParam("material_mode", materialText(meshMaterialMode.value()));
    });
    forwardDeclarations(showLabels, rules.keypoints,
                        [this](Properties& d) { d.setParam("show_label_text", showLabels.value()); });
    forwardDeclarations(showDebugLabels, rules.keypoints,
                        [this](Properties& d) { d.setParam("show_label_text_debug", showDebugLabels.value()); });
    forward(showImages, [this] { writeShowImages(); });
    forwardDeclarations(showSplines, rules.splines,
                        [this](Properties& d) { d.setParam("visibility", showSplines.value()); });
    forwardDeclarations(showPointclouds, rules.pointClouds,
                        [this](Properties& d) { d.setParam("visibility", showPointclouds.value()); });
    forwardDeclarations(pointcloudMaterialMode, rules.pointClouds, [this](Properties& d) {
        d.setParam("material_mode", materialText(pointcloudMaterialMode.value()));
    });
    forward(graphRenderMode, [this] {
        const GraphRenderMode mode = graphRenderMode.value();
        // Names the three modes it can write instead of testing for Other, so a number outside the
        // enumeration also leaves the rule alone. None turns all three flags off, CurveEdges turns
        // on points and lines, and DiameterEdges adds the circles.
        if (mode != GraphRenderMode::None && mode != GraphRenderMode::CurveEdges &&
            mode != GraphRenderMode::DiameterEdges)
            return;
        writeCoupledRule(defaultValuesSheet, coupledRules().graphs, [mode](Properties& d) {
            d.setParam("visibility_point", mode != GraphRenderMode::None);
            d.setParam("visibility_line", mode != GraphRenderMode::None);
            d.setParam("visibility_circle_visualization", mode == GraphRenderMode::DiameterEdges);
        });
    });

    // The configurable relays every change of a registered parameter as the component's
    // change, by connections made when the parameters registered, that is before the coupling.
    // Registered again, in the same order, the relays run after the coupling handlers: whoever
    // restyles on the component's change then sees the coupled rules and parameters.
    const std::vector<ParameterBase*> registered = parameters();
    for (ParameterBase* parameter : registered)
        unregisterParameter(parameter);
    for (ParameterBase* parameter : registered)
        registerParameter(parameter);
}

template <class T>
void ASCDisplayOptions::readBackInto(Parameter<T>& parameter, const T& value)
{
    // Silences only the coupling's handler for this parameter; other listeners, such as an editor,
    // still hear of the new value. Without the blocker, each value read from a rule would be
    // written straight back into it.
    SignalBlocker noWrite(parameter.signalValueChanged, m_coupling);
    parameter.setValue(value);
}

void ASCDisplayOptions::readBack()
{
    const Sheet* defaults = getStyleSheet(defaultValuesSheet);
    const Sheet* selection = getStyleSheet(selectionSheet);
    // Both sheets are required, even though only the image mode needs the second. If either is
    // missing, every parameter keeps its present value.
    if (!defaults || !selection)
        return;
    // The list's relay, which runs after this handler, announces the component's change once.
    SignalBlocker holdBack(signalParametersChanged);
    const CoupledRules& rules = coupledRules();

    const Rule* any = findRule(*defaults, rules.any);
    if (const auto alpha = declared<double>(any, "alpha"))
        readBackInto(meshAlpha, *alpha);

    const Rule* meshes = findRule(*defaults, rules.meshes);
    const auto surface = declared<bool>(meshes, "visibility_surface");
    const auto wireframe = declared<bool>(meshes, "visibility_wireframe");
    // One flag alone cannot tell the mode: surface true fits Surface as well as
    // SurfaceAndWireframe. If either flag is not declared, the mode stays unchanged.
    if (surface && wireframe)
    {
        using Mode = GlMesh::RenderMode3d;
        readBackInto(meshRenderMode, *surface ? (*wireframe ? Mode::SurfaceAndWireframe : Mode::Surface)
                                              : (*wireframe ? Mode::Wireframe : Mode::Intersection));
    }
    if (const auto crossSections = declared<bool>(meshes, "visibility_cross_section"))
        readBackInto(drawMeshCrossSections, *crossSections);
    const auto meshMaterial = declared<std::string>(meshes, "material_mode");
    // A text that names no known mode gives nothing, so the parameter keeps its last valid value.
    if (const auto mode = materialMode<GlMesh::MaterialMode>(meshMaterial))
        readBackInto(meshMaterialMode, *mode);

    if (const auto visible = declared<bool>(findRule(*defaults, rules.planes), "visibility"))
        readBackInto(showPlanes, *visible);

    const Rule* keypoints = findRule(*defaults, rules.keypoints);
    if (const auto labels = declared<bool>(keypoints, "show_label_text"))
        readBackInto(showLabels, *labels);
    if (const auto debugLabels = declared<bool>(keypoints, "show_label_text_debug"))
        readBackInto(showDebugLabels, *debugLabels);

    const auto all = declared<bool>(findRule(*defaults, rules.images), "visibility");
    const auto focused = declared<bool>(findRule(*selection, rules.focusedImages), "visibility");
    // The pair true and false, visible in general but not when focused, matches none of the named
    // modes and becomes Other. The write side ignores Other, so the unusual pair survives in the
    // sheets.
    if (all && focused)
    {
        using Mode = ImageDisplayMode;
        readBackInto(showImages, *all ? (*focused ? Mode::All : Mode::Other) : (*focused ? Mode::Focus : Mode::None));
    }

    if (const auto visible = declared<bool>(findRule(*defaults, rules.splines), "visibility"))
        readBackInto(showSplines, *visible);

    const Rule* pointClouds = findRule(*defaults, rules.pointClouds);
    if (const auto visible = declared<bool>(pointClouds, "visibility"))
        readBackInto(showPointclouds, *visible);
    // The built-in "PointClouds" rule has no such declaration; for a new component this finds
    // nothing and the parameter keeps its default.
    const auto cloudMaterial = declared<std::string>(pointClouds, "material_mode");
    if (const auto mode = materialMode<GlPointCloud::MaterialMode>(cloudMaterial))
        readBackInto(pointcloudMaterialMode, *mode);

    const Rule* graphs = findRule(*defaults, rules.graphs);
    const auto points = declared<bool>(graphs, "visibility_point");
    const auto lines = declared<bool>(graphs, "visibility_line");
    const auto circles = declared<bool>(graphs, "visibility_circle_visualization");
    if (points && lines && circles)
    {
        using Mode = GraphRenderMode;
        // Points and lines must agree for a named mode. True, true, false gives CurveEdges and
        // three times true gives DiameterEdges; three times false gives None. Any mix, such as
        // points without lines or circles alone, gives Other.
        const Mode mode = !*points ? (*lines || *circles ? Mode::Other : Mode::None)
                                   : (!*lines ? Mode::Other : (*circles ? Mode::DiameterEdges : Mode::CurveEdges));
        readBackInto(graphRenderMode, mode);
    }
}
}    // namespace Revududu
