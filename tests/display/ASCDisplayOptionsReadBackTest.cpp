/*
 * Checks the way back from the style sheets to the display parameters, and the moment at which
 * changes are announced. Each row of readBackCases() edits the sheets; the test runs it on one
 * component with the read-back working and on a second one with the signal of the sheet list
 * blocked. Equal sheets afterwards show that nothing is written back, and the parameters are
 * compared with the listed values. Further tests cover stored configurations, where the parameter
 * wins over its rule, and what listeners see when they are called.
 */
#include "display/ASCDisplayOptions.h"

#include "model/GenericAnatomicalStructure.h"
#include "platform/core/SignalBlocker.h"
#include "tests/display/DisplayOptionsTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Revududu;
using namespace Revududu::Testing;
using RivizedPlugin::StyleSheet;

namespace
{
// Counts the announcements of every display parameter (the sheet list left out).
struct ParameterCounters
{
    // The connected lambdas hold this object's address, so the counters must stay where they were
    // built; a copy would not receive the counts.
    explicit ParameterCounters(const ASCDisplayOptions& options)
    {
        for (ParameterBase* parameter : options.parameters())
            if (parameter != &options.styleSheets)
                parameter->signalValueChanged.connect([this, name = parameter->name()] { ++counts[name]; });
    }
    // A parameter that was never announced has no entry, and reading it with [] gives 0.
    std::map<std::string, int> counts;
};

struct ReadBackCase
{
    std::string label;
    // Run twice, on two separate components, so it must depend on nothing but the component it is
    // given.
    Edit edit;
    // The parameters that change, with their new values; every other one stays.
    std::map<std::string, double> changed;
    // A new component rather than one whose parameters have been read from its sheets once.
    bool fresh = false;
};

// Announces the list without changing it, which makes the component read its parameters from the
// sheets once.
Edit settle()
{
    return [](ASCDisplayOptions& o) { o.styleSheets.signalValueChanged.emitSignal(); };
}

// A parameter keeps its value when its rule or one of its flags is missing, or when the text names
// no known mode. Mode names are matched without regard to case, so FACE_Label gives 4. A disabled
// sheet is still read, but with the selection sheet gone nothing is read back: alpha 0.3 in "*"
// then leaves meshAlpha as it was.
std::vector<ReadBackCase> readBackCases()
{
    auto setText = [](const char* name, const char* text) {
        return [=](Properties& d) { d.setParam(name, std::string(text)); };
    };
    auto setFlag = [](const char* name, bool value) { return [=](Properties& d) { d.setParam(name, value); }; };
    // Sets the flags within one edit of the declarations, so the combination is read as a whole
    // and no state in between is seen.
    auto setFlags = [](std::vector<std::pair<const char*, bool>> values) {
        return [=](Properties& d) {
            for (const auto& [name, value] : values)
                d.setParam(name, value);
        };
    };
    const char* const point = "visibility_point";
    const char* const line = "visibility_line";
    const char* const circle = "visibility_circle_visualization";
    // Modes appear as numbers. For showImages, 1 means only the focused images are shown, 2 means
    // both rules show them, and 3 stands for Images shown while Images:focus is hidden, a pair
    // that None, Focus and All do not write. For graphRenderMode, 0 hides everything, 1 is points
    // with lines, 2 adds circles, and 3 covers mixtures such as lines without points.
    return {
        {"Planes visibility true", declare(defaultsSheet, "Planes", setFlag("visibility", true)), {{"showPlanes", 1}}},
        {"alpha in \"*\"",
         declare(defaultsSheet, "*", [](Properties& d) { d.setParam("alpha", 0.25); }),
         {{"meshAlpha", 0.25}}},
        {"alpha that is no number", declare(defaultsSheet, "*", setText("alpha", "-50%")), {}},
        {"Meshes surface and wireframe",
         declare(defaultsSheet, "Meshes", setFlags({{"visibility_surface", true}, {"visibility_wireframe", true}})),
         {{"meshRenderMode", 1}}},
        {"Meshes wireframe only",
         declare(defaultsSheet, "Meshes", setFlags({{"visibility_surface", false}, {"visibility_wireframe", true}})),
         {{"meshRenderMode", 2}}},
        {"Meshes neither", declare(defaultsSheet, "Meshes", setFlag("visibility_surface", false)), {{"meshRenderMode", 3}}},
        {"Meshes with only visibility_surface",
         declare(defaultsSheet, "Meshes",
                 [](Properties& d) {
                     // With both flags present, a hidden surface and a hidden wireframe would give
                     // 3; with one flag missing the mode stays.
                     d.removeParam("visibility_wireframe");
                     d.setParam("visibility_surface", false);
                 }),
         {}},
        {"Meshes cross sections",
         declare(defaultsSheet, "Meshes", setFlag("visibility_cross_section", true)),
         {{"drawMeshCrossSections", 1}}},
        {"Meshes material in capitals",
         declare(defaultsSheet, "Meshes", setText("material_mode", "FACE_Label")),
         {{"meshMaterialMode", 4}}},
        {"Meshes material naming no mode", declare(defaultsSheet, "Meshes", setText("material_mode", "glass")), {}},
        {"Keypoints labels", declare(defaultsSheet, "Keypoints", setFlag("show_label_text", true)), {{"showLabels", 1}}},
        {"Keypoints debug labels",
         declare(defaultsSheet, "Keypoints", setFlag("show_label_text_debug", true)),
         {{"showDebugLabels", 1}}},
        {"Images shown and focused shown",
         declare(defaultsSheet, "Images", setFlag("visibility", true)),
         {{"showImages", 3}}},
        {"Images:focus shown", declare(selectionSheet, "Images:focus", setFlag("visibility", true)), {{"showImages", 1}}},
        {"Images and Images:focus shown, one change of the list",
         [](ASCDisplayOptions& o) {
             // The declarations are changed in place, which announces nothing, so both rules are
             // in their final state before the list is read.
             for (const char* rule : {"Images", "Images:focus"})
                 findRule(o, rule == std::string("Images") ? defaultsSheet : selectionSheet, rule)
                     ->declarations()
                     .setParam("visibility", true);
             // One signal for both rules. Two separate edits would pass through 3 on the way to 2
             // and announce showImages twice, where the test expects one announcement.
             o.styleSheets.signalValueChanged.emitSignal();
         },
         {{"showImages", 2}}},
        {"Images:focus missing",
         both(removeRule(selectionSheet, "Images:focus"), declare(defaultsSheet, "Images", setFlag("visibility", true))),
         {}},
        {"Splines hidden", declare(defaultsSheet, "Splines", setFlag("visibility", false)), {{"showSplines", 0}}},
        {"PointClouds hidden",
         declare(defaultsSheet, "PointClouds", setFlag("visibility", false)),
         {{"showPointclouds", 0}}},
        {"PointClouds material Color",
         declare(defaultsSheet, "PointClouds", setText("material_mode", "Color")),
         {{"pointcloudMaterialMode", 2}}},
        {"PointClouds material naming no mode",
         declare(defaultsSheet, "PointClouds", setText("material_mode", "shader")),
         {}},
        {"Graphs nothing",
         declare(defaultsSheet, "Graphs", setFlags({{point, false}, {line, false}, {circle, false}})),
         {{"graphRenderMode", 0}}},
        {"Graphs lines without points",
         declare(defaultsSheet, "Graphs", setFlags({{point, false}, {line, true}})),
         {{"graphRenderMode", 3}}},
        {"Graphs points without lines",
         declare(defaultsSheet, "Graphs", setFlags({{line, false}, {circle, false}})),
         {{"graphRenderMode", 3}}},
        {"Graphs points and lines", declare(defaultsSheet, "Graphs", setFlag(circle, false)), {{"graphRenderMode", 1}}},
        {"Graphs without a point flag",
         declare(defaultsSheet, "Graphs",
                 [=](Properties& d) {
                     // Points left at true would give 1 here, since lines are on and circles are
                     // now off.
                     d.removeParam(point);
                     d.setParam(circle, false);
                 }),
         {}},
        {"first change of a new component, whose graph mode already says what its sheet shows",
         [](ASCDisplayOptions& o) { o.addStyleSheet(StyleSheet("mine"), std::nullopt); },
         {{"graphRenderMode", 2}},
         true},
        {"disabled default sheet",
         both([](ASCDisplayOptions& o) { o.getStyleSheet(defaultsSheet)->enabled.setValue(false); },
              declare(defaultsSheet, "Planes", setFlag("visibility", true))),
         {{"showPlanes", 1}}},
        {"without the selection sheet",
         both(removeSheet(selectionSheet), declare(defaultsSheet, "*", [](Properties& d) { d.setParam("alpha", 0.3); })),
         {}},
        {"without the selection sheet, new component", removeSheet(selectionSheet), {}, true},
        {"without the default sheet", removeSheet(defaultsSheet), {}, true},
    };
}
}    // namespace

TEST(ASCDisplayOptionsReadBackTest, AChangeOfTheSheetsSetsTheParametersAndWritesNothingBack)
{
    for (const ReadBackCase& c : readBackCases())
    {
        SCOPED_TRACE(c.label);
        ASCDisplayOptions options;
        ASCDisplayOptions unread;
        if (!c.fresh)
        {
            settle()(options);
            settle()(unread);
        }
        {
            // What the sheets hold after the edit, the read-back kept off.
            SignalBlocker quiet(unread.styleSheets.signalValueChanged);
            c.edit(unread);
        }
        // Taken after the settling, so only what the edit does counts as a change.
        const Properties before = parameterValues(options);
        ParameterCounters counters(options);
        Counter listChanges(options.styleSheets.signalValueChanged);
        // Stays empty if nothing is announced; otherwise it ends up with the values seen at the
        // last announcement.
        std::optional<Properties> valuesWhenAnnounced;
        Counter announced(options.signalParametersChanged);
        options.signalParametersChanged.connect([&] { valuesWhenAnnounced = parameterValues(options); });

        c.edit(options);
        EXPECT_EQ(declarationLines(options), declarationLines(unread)) << "nothing written back";
        const Properties after = parameterValues(options);
        for (const std::string& name : after.paramNames())
        {
            SCOPED_TRACE(name);
            double value = -1;
            double old = -1;
            ASSERT_TRUE(after.param(name, value));
            ASSERT_TRUE(before.param(name, old));
            // For "Planes visibility true" the listed 1 differs from the old 0, so one
            // announcement is expected. In the fresh graph case the listed 2 equals the old value,
            // so the value is checked but no announcement is expected. Parameters that are not
            // listed must keep their value and stay silent.
            const auto change = c.changed.find(name);
            EXPECT_EQ(value, change != c.changed.end() ? change->second : old);
            EXPECT_EQ(counters.counts[name], change != c.changed.end() && change->second != old ? 1 : 0);
        }
        // Compared with the list's own count instead of 1, because an edit built from two parts
        // can change the list more than once.
        EXPECT_EQ(announced.count, listChanges.count) << "each change of the list announced once";
        if (valuesWhenAnnounced)
        {
            EXPECT_EQ(*valuesWhenAnnounced, after) << "announced after the read-back";
        }
    }
}

TEST(ASCDisplayOptionsReadBackTest, StoredParametersWinOverTheirStoredRules)
{
    ASCDisplayOptions source;
    source.showPlanes.setValue(true);
    Properties stored = configurationOf(source);
    // The stored sheet contradicts the stored parameter.
    Properties* sheet = stored.subPropertiesAll("StyleSheets")[0];
    // Setting showPlanes on the source has written true into its Planes rule, so the stored rule
    // must be turned to false by hand to disagree.
    for (Properties* rule : sheet->subPropertiesAll("styleRules"))
    {
        std::string text;
        if (rule->param("selector", text) && text == "Planes")
            rule->subProperties("Declarations")->setParam("visibility", false);
    }

    ASCDisplayOptions options;
    Counter planesChanges(options.showPlanes.signalValueChanged);
    options.configure(&stored);
    EXPECT_TRUE(options.showPlanes.value());
    // A single step from false to true; reading the stored rule back after the parameter was set
    // would turn it to false and add further changes.
    EXPECT_EQ(planesChanges.count, 1);
    bool visible = false;
    ASSERT_NE(findRule(options, defaultsSheet, "Planes"), nullptr);
    EXPECT_TRUE(findRule(options, defaultsSheet, "Planes")->declarations().param("visibility", visible));
    EXPECT_TRUE(visible) << "written into the rule";
}

TEST(ASCDisplayOptionsReadBackTest, EveryChangeIsAnnouncedOnceWithTheCoupledSideAlreadyInStep)
{
    ASCDisplayOptions options;
    GenericAnatomicalStructure structure("L1");
    structure.planes()["p"] = Eigen::Vector4d(0, 0, 1, 0);
    Counter announced(options.signalParametersChanged);
    std::vector<std::pair<bool, bool>> seen;    // plane visible in its style, "showPlanes"
    // Records both sides at the moment of the announcement, the plane's through its combined
    // styles and not from the rule itself.
    options.signalParametersChanged.connect([&] {
        bool visible = false;
        options.combinedStyles(structure, RivizedPlugin::ContentType::Planes, "p", std::nullopt)
            .param("visibility", visible);
        seen.emplace_back(visible, options.showPlanes.value());
    });

    options.showPlanes.setValue(true);
    EXPECT_EQ(announced.count, 1);
    options.getStyleSheet(defaultsSheet)->appendOrModify(selector("Planes"),
                                                    [](Properties& d) { d.setParam("visibility", false); });
    EXPECT_EQ(announced.count, 2);
    // In both directions an announcement sent too early would give {false, true}. The check has to
    // come before the later steps, since each further announcement adds a pair.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}));

    options.addStyleSheet(StyleSheet("mine"), std::nullopt);
    EXPECT_EQ(announced.count, 3);
    options.removeStyleSheetsByName("mine");
    EXPECT_EQ(announced.count, 4);
    options.version.setValue(3);
    EXPECT_EQ(announced.count, 5);
    options.removeStyleSheetsByName(defaultsSheet);
    EXPECT_EQ(announced.count, 6);
    // The edit of the Planes rule left showPlanes false and removing the sheet does not change it,
    // so this is a real change.
    options.showPlanes.setValue(true);
    EXPECT_EQ(announced.count, 7) << "announced also with no rule to write";
}

TEST(ASCDisplayOptionsReadBackTest, AParametersOtherListenersHearTheReadBack)
{
    ASCDisplayOptions options;
    std::vector<bool> heard;
    options.showPlanes.signalValueChanged.connect([&] { heard.push_back(options.showPlanes.value()); });
    options.getStyleSheet(defaultsSheet)->appendOrModify(selector("Planes"),
                                                    [](Properties& d) { d.setParam("visibility", true); });
    // The same edit again: the rule already holds true, so the parameter keeps its value.
    options.getStyleSheet(defaultsSheet)->appendOrModify(selector("Planes"),
                                                    [](Properties& d) { d.setParam("visibility", true); });
    EXPECT_EQ(heard, std::vector<bool>{true}) << "an unchanged value is not announced";
}
