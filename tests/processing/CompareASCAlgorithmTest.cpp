/*
 * Checks the algorithm that overlays two collections for comparison by writing a style sheet into
 * the display options of each. Its work happens on construction, on parameter changes and on
 * destruction, while compute() leaves status and output untouched. The tests therefore change a
 * parameter and read the resulting declarations back from the sheets. With focus-only display
 * switched on, they also move the focus in one collection and expect the structure with the same
 * identifier to get it in the other. The last fixture follows the sheets through visualisers to
 * the GL meshes in a view.
 */
#include "processing/CompareASCAlgorithm.h"

#include "display/ASCDisplayOptions.h"
#include "display/ASCVisualiser.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/SignalReceiver.h"
#include "platform/data/Mesh.h"
#include "platform/display/GlMesh.h"
#include "platform/display/GlVolumeView.h"
#include "platform/image/SharedImageSet.h"
#include "style/StyleSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Revududu;
using RivizedPlugin::StyleSheet;

namespace
{
// Has to equal the name under which the algorithm stores its sheet, since the helpers below look
// the sheet up by it.
const std::string sheetName = "CompareASCAlgorithm";
const std::string hiddenAttributes = "Revududu System Hidden Attributes";

// Lists the names in sheet order, which the tests compare as well. A collection without display
// options gives an empty list.
std::vector<std::string> sheetNames(const AnatomicalStructureCollection& collection)
{
    std::vector<std::string> names;
    if (const auto* options = collection.components().get<ASCDisplayOptions>())
        for (const StyleSheet& sheet : options->styleSheets)
            names.push_back(sheet.name.value());
    return names;
}

// Returns null both when the collection has no display options and when they hold no such sheet.
// The pointer refers to the sheet inside the options, not to a copy.
const StyleSheet* comparisonSheet(const AnatomicalStructureCollection& collection)
{
    const auto* options = collection.components().get<ASCDisplayOptions>();
    return options ? options->getStyleSheet(sheetName) : nullptr;
}

/// The declarations of the comparison sheet's rule with that selector text.
Properties declarations(const AnatomicalStructureCollection& collection, const std::string& selector)
{
    // A missing sheet or rule is recorded as a failure but does not stop the test. The caller then
    // goes on with empty declarations.
    const StyleSheet* sheet = comparisonSheet(collection);
    if (!sheet)
        ADD_FAILURE() << "no comparison sheet";
    else
        for (const StyleSheet::StyleRule& rule : sheet->styleRules)
            if (rule.selector().str() == selector)
                return rule.declarations();
    ADD_FAILURE() << "no rule " << selector;
    return {};
}

double number(const Properties& declarations, const std::string& name)
{
    // Stays at -1 if the declaration is missing, a value outside the opacities from 0 to 1, so the
    // comparison in the caller fails too.
    double value = -1.0;
    EXPECT_TRUE(declarations.param(name, value)) << name;
    return value;
}

bool hidesUnfocused(const AnatomicalStructureCollection& collection)
{
    // Starts as true so that a rule without a visibility declaration counts as not hiding. The
    // result is true only if visibility is declared and false.
    bool visible = true;
    return declarations(collection, "*:!focus").param("visibility", visible) && !visible;
}

// The order of the identifiers fixes the indices that setFocus() takes. An identifier may occur
// more than once, as "rib" does below.
void addStructures(GenericASC& collection, const std::vector<std::string>& identifiers)
{
    for (const std::string& identifier : identifiers)
        collection.addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>(identifier));
}

/// Two collections with default display options, as the plug-in gives every collection.
class CompareASCAlgorithmTest : public ::testing::Test
{
protected:
    CompareASCAlgorithmTest()
    {
        first.components().getOrCreate<ASCDisplayOptions>();
        second.components().getOrCreate<ASCDisplayOptions>();
    }

    /// Counts the selection announcements of both collections.
    int countSelectionChanges()
    {
        // This only connects the counters. The returned number is the count at this moment, so
        // tests read selectionChanges after the changes they make.
        first.signalSelectionChanged.connect(&receiver, [this] { ++selectionChanges; });
        second.signalSelectionChanged.connect(&receiver, [this] { ++selectionChanges; });
        return selectionChanges;
    }

    GenericASC first, second;
    // Declared after the collections and therefore destroyed before them, so the receiver of the
    // connections goes before the signals it is connected to.
    SignalReceiver receiver;
    int selectionChanges = 0;
};
}    // namespace

TEST_F(CompareASCAlgorithmTest, ConstructionWritesOneSheetBeforeTheHiddenAttributesOfEachCollection)
{
    // One list serves for both collections, because the fixture gives both the same default
    // options.
    const std::vector<std::string> before = sheetNames(first);
    CompareASCAlgorithm compare(first, second);

    for (const AnatomicalStructureCollection* collection : {&first, &second})
    {
        std::vector<std::string> expected = before;
        // The expected place is second to last, so that the sheet of hidden attributes remains the
        // last one.
        expected.insert(expected.end() - 1, sheetName);
        ASSERT_EQ(before.back(), hiddenAttributes);
        EXPECT_EQ(sheetNames(*collection), expected);
        const StyleSheet* sheet = comparisonSheet(*collection);
        ASSERT_EQ(sheet->styleRules.size(), 2u);
        EXPECT_EQ(sheet->styleRules[0].selector().str(), "*");
        EXPECT_EQ(sheet->styleRules[1].selector().str(), "*:!focus");
        // The rule for unfocused structures exists from the start but declares nothing until
        // focus-only display is switched on.
        EXPECT_TRUE(sheet->styleRules[1].declarations().paramNames().empty());
        EXPECT_TRUE(sheet->enabled.value());
    }

    const Properties firstRule = declarations(first, "*");
    const Properties secondRule = declarations(second, "*");
    for (const Properties* rule : {&firstRule, &secondRule})
    {
        std::string override;
        EXPECT_TRUE(rule->param("allow_object_attributes_override", override));
        EXPECT_EQ(override, "false");
        bool crossSection = false;
        EXPECT_TRUE(rule->param("visibility_cross_section", crossSection));
        EXPECT_TRUE(crossSection);
        // With the blending at 0.5 both collections get the same opacity, since 1 - 0.5 is 0.5
        // too. The cross-section opacity is this value times alphaCrossSection, so 0.25 implies a
        // default factor of 0.5.
        EXPECT_DOUBLE_EQ(number(*rule, "alpha"), 0.5);
        EXPECT_DOUBLE_EQ(number(*rule, "alpha_cross_section"), 0.25);
    }
    Eigen::Vector4d color;
    ASSERT_TRUE(firstRule.param("color", color));
    EXPECT_EQ(color, Eigen::Vector4d(1, 0, 0, 1));
    ASSERT_TRUE(secondRule.param("color", color));
    EXPECT_EQ(color, Eigen::Vector4d(0, 0, 1, 1));

    // Running the algorithm neither sets a status nor produces output, as the comparison is
    // already in place after construction.
    compare.compute();
    EXPECT_EQ(compare.status(), Algorithm::Unknown);
    EXPECT_TRUE(compare.takeOutput().empty());
    EXPECT_TRUE(compare.internalFlag());
}

TEST_F(CompareASCAlgorithmTest, ParametersCarryTheirEditorHints)
{
    CompareASCAlgorithm compare(first, second);
    Properties configuration;
    compare.configuration(&configuration);
    // The comparison includes the order of the names, which is alphabetical here.
    EXPECT_EQ(configuration.paramNames(),
              (std::vector<std::string>{"alphaCrossSection", "blending", "firstColor", "onlyShowFocusStructure",
                                        "secondColor"}));
    using Attributes = std::map<std::string, std::string>;
    const Attributes slider{{"max", "1.0"}, {"min", "0.0"}, {"step", "0.01"}, {"withSlider", "true"}};
    EXPECT_EQ(compare.blending.attributes(), slider);
    EXPECT_EQ(compare.alphaCrossSection.attributes(), slider);
    for (const Parameter<Eigen::Vector4d>* color : {&compare.firstColor, &compare.secondColor})
    {
        EXPECT_EQ(color->type(), PropertiesDetail::Color);
        EXPECT_EQ(color->attributes(), (Attributes{{"type", "reduced"}}));
        EXPECT_EQ(color->acceptedValues(), "4 numbers from 0 to 1");
    }
    EXPECT_TRUE(compare.onlyShowFocusStructure.attributes().empty());
    EXPECT_EQ(configuration.paramType("firstColor"), 7u);
}

TEST_F(CompareASCAlgorithmTest, BlendingSplitsTheOpacityBetweenTheCollections)
{
    CompareASCAlgorithm compare(first, second);
    // The blending is the first collection's opacity and the second gets the rest, 1 - 0.2 = 0.8.
    // The cross sections scale each by 0.5, which gives 0.1 and 0.4.
    compare.blending.setValue(0.2);
    compare.alphaCrossSection.setValue(0.5);
    EXPECT_DOUBLE_EQ(number(declarations(first, "*"), "alpha"), 0.2);
    EXPECT_DOUBLE_EQ(number(declarations(first, "*"), "alpha_cross_section"), 0.1);
    EXPECT_DOUBLE_EQ(number(declarations(second, "*"), "alpha"), 0.8);
    EXPECT_DOUBLE_EQ(number(declarations(second, "*"), "alpha_cross_section"), 0.4);

    compare.secondColor.setValue(Eigen::Vector4d(0, 1, 0, 1));
    Eigen::Vector4d color;
    ASSERT_TRUE(declarations(second, "*").param("color", color));
    EXPECT_EQ(color, Eigen::Vector4d(0, 1, 0, 1));
}

TEST_F(CompareASCAlgorithmTest, DeclarationsOfOthersInTheRuleStay)
{
    CompareASCAlgorithm compare(first, second);
    // Adds a declaration the algorithm does not write itself. It has to survive the next update,
    // so an update must modify single declarations in the rule and not replace the rule as a
    // whole.
    first.components().get<ASCDisplayOptions>()->getStyleSheet(sheetName)->appendOrModify(
        *RivizedPlugin::Selector::parse("*"), [](Properties& d) { d.setParam("lineWidth", 3.0); });
    compare.blending.setValue(0.7);
    EXPECT_DOUBLE_EQ(number(declarations(first, "*"), "lineWidth"), 3.0);
    EXPECT_DOUBLE_EQ(number(declarations(first, "*"), "alpha"), 0.7);
}

TEST_F(CompareASCAlgorithmTest, RepeatedChangesKeepOneSheetOfTwoRulesAndAnUnchangedValueRewritesNothing)
{
    CompareASCAlgorithm compare(first, second);
    int changes = 0;
    first.components().get<ASCDisplayOptions>()->signalParametersChanged.connect(&receiver, [&] { ++changes; });
    // These three values equal the defaults, so setting them must not announce a change, which
    // would restyle the display for nothing.
    compare.blending.setValue(0.5);
    compare.firstColor.setValue(Eigen::Vector4d(1, 0, 0, 1));
    compare.onlyShowFocusStructure.setValue(false);
    EXPECT_EQ(changes, 0);

    // Several real changes in a row must update the existing sheet and its two rules instead of
    // adding new ones each time.
    for (double b : {0.1, 0.9, 0.3})
        compare.blending.setValue(b);
    compare.onlyShowFocusStructure.setValue(true);
    compare.onlyShowFocusStructure.setValue(false);
    // Confirms that the counter is connected, as the zero expected above would otherwise prove
    // nothing.
    EXPECT_GT(changes, 0);
    for (const AnatomicalStructureCollection* collection : {&first, &second})
    {
        const std::vector<std::string> names = sheetNames(*collection);
        EXPECT_EQ(std::count(names.begin(), names.end(), sheetName), 1);
        EXPECT_EQ(comparisonSheet(*collection)->styleRules.size(), 2u);
    }
}

TEST_F(CompareASCAlgorithmTest, OnlyShowingTheFocusMovesTheSecondFocusBeforeHidingTheRest)
{
    // L1 has index 0 in the first collection and 1 in the second, so a focus copied by index
    // instead of identifier would be caught.
    addStructures(first, {"L1", "T1", "C1"});
    addStructures(second, {"C1", "L1"});
    first.setFocus(1);
    second.setFocus(0);
    CompareASCAlgorithm compare(first, second);

    // T1 has no counterpart: the second focus stays.
    compare.onlyShowFocusStructure.setValue(true);
    EXPECT_EQ(second.focus(), 0);
    compare.onlyShowFocusStructure.setValue(false);

    // Focuses L1 in the first collection while the second still has C1 focused. Switching on below
    // then has something to synchronise.
    first.setFocus(0);
    EXPECT_EQ(second.focus(), 0) << "no synchronisation while switched off";
    // Starts as true so that the test also fails if the second focus never moves and the handler
    // is not called.
    bool hiddenWhenFocusMoved = true;
    second.signalSelectionChanged.connect(&receiver, [&] { hiddenWhenFocusMoved = hidesUnfocused(first); });
    compare.onlyShowFocusStructure.setValue(true);
    EXPECT_EQ(second.focus(), 1);
    // At the moment the second focus moved, the first sheet did not hide anything yet. With the
    // opposite order the outdated focus would briefly be the one structure left visible.
    EXPECT_FALSE(hiddenWhenFocusMoved);
    EXPECT_TRUE(hidesUnfocused(first));
    EXPECT_TRUE(hidesUnfocused(second));

    compare.onlyShowFocusStructure.setValue(false);
    // Switching off has to remove the declaration. Setting visibility to true instead would still
    // override what other sheets say.
    EXPECT_FALSE(declarations(first, "*:!focus").hasParam("visibility"));
    EXPECT_FALSE(declarations(second, "*:!focus").hasParam("visibility"));
}

TEST_F(CompareASCAlgorithmTest, FocusFollowsIdentifiersBothWaysAndComesToRest)
{
    // The indices are L1 0, rib 1, T1 2, rib 3, S1 4 in the first collection and rib 0, T1 1, L1
    // 2, rib 3 in the second. The double "rib" requires pairing by occurrence, not just by
    // identifier.
    addStructures(first, {"L1", "rib", "T1", "rib", "S1"});
    addStructures(second, {"rib", "T1", "L1", "rib"});
    CompareASCAlgorithm compare(first, second);
    compare.onlyShowFocusStructure.setValue(true);
    countSelectionChanges();

    struct Case
    {
        GenericASC* focused;
        int index;
        int expectedFirst, expectedSecond;
    };
    // The cases run one after the other on the same collections, so their order matters. The fifth
    // expects the second focus at 0 because the fourth left it there.
    const std::vector<Case> cases = {
        {&first, 0, 0, 2},     // L1
        {&second, 1, 2, 1},    // T1
        {&first, 3, 3, 3},     // the second "rib" pairs with the second "rib"
        {&second, 0, 1, 0},    // the first "rib" with the first
        {&first, 4, 4, 0},     // S1 has no counterpart: the second focus stays
        {&second, 2, 0, 2},
    };
    for (const Case& c : cases)
    {
        selectionChanges = 0;
        c.focused->setFocus(c.index);
        EXPECT_EQ(first.focus(), c.expectedFirst) << c.index;
        EXPECT_EQ(second.focus(), c.expectedSecond) << c.index;
        // One announcement from the collection focused here and one from its counterpart are
        // enough. A higher count would mean that the two keep answering each other's changes.
        EXPECT_LE(selectionChanges, 2) << c.index;
    }
}

TEST_F(CompareASCAlgorithmTest, DestructionRemovesEverySheetOfItsNameAndEndsTheUpdates)
{
    addStructures(first, {"L1", "T1"});
    addStructures(second, {"L1", "T1"});
    auto& secondOptions = *second.components().get<ASCDisplayOptions>();
    // Without a given position the sheet is placed last, behind the hidden attributes. That is not
    // where the algorithm inserts its own, so reuse in place can be told from a new insertion.
    secondOptions.addStyleSheet(StyleSheet(sheetName), std::nullopt);
    const std::vector<std::string> before = sheetNames(first);
    auto compare = std::make_unique<CompareASCAlgorithm>(first, second);
    compare->onlyShowFocusStructure.setValue(true);
    EXPECT_EQ(comparisonSheet(second), &secondOptions.styleSheets[secondOptions.styleSheets.size() - 1])
        << "a namesake made by someone else is reused where it is";
    EXPECT_TRUE(hidesUnfocused(second));
    // Destruction removes the sheet by name, so in the second collection the namesake added by the
    // test goes as well.
    compare.reset();

    EXPECT_EQ(sheetNames(first), before);
    for (const std::string& name : sheetNames(second))
        EXPECT_NE(name, sheetName);
    // Focus-only display was still on when the algorithm was destroyed. The second collection has
    // had no focus so far, and its negative index shows that the change in the first is no longer
    // passed on.
    first.setFocus(1);
    EXPECT_LT(second.focus(), 0);
    EXPECT_EQ(comparisonSheet(first), nullptr);
}

TEST(CompareASCAlgorithm, CollectionsWithoutDisplayOptionsGetThem)
{
    GenericASC first, second;
    // Just the first collection gets options here, so that the constructor has to create them for
    // the second.
    first.components().getOrCreate<ASCDisplayOptions>();
    ASSERT_EQ(second.components().get<ASCDisplayOptions>(), nullptr);
    auto compare = std::make_unique<CompareASCAlgorithm>(first, second);
    EXPECT_NE(comparisonSheet(second), nullptr);
    // The options created this way come with the default sheets too, and the hidden attributes are
    // again last.
    EXPECT_EQ(sheetNames(second).back(), hiddenAttributes);
    compare.reset();
    EXPECT_EQ(comparisonSheet(second), nullptr);
}

TEST(CompareASCAlgorithm, CreateCompatibleTakesExactlyTwoCollections)
{
    GenericASC a, b, c;
    SharedImageSet image;
    struct Case
    {
        DataList data;
        bool compatible;
    };
    // The rows with a third item show that a surplus collection or image is rejected and not
    // ignored.
    const std::vector<Case> cases = {
        {DataList{}, false},
        {DataList{&a}, false},
        {DataList{&a, &b}, true},
        {DataList{&a, &image}, false},
        {DataList{&a, &b, &c}, false},
        {DataList{&a, &b, &image}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(CompareASCAlgorithm::createCompatible(cases[i].data, nullptr), cases[i].compatible) << i;

    Algorithm* made = nullptr;
    // Passing an address instead of null also creates the algorithm. The collections are given as
    // b, a to show that the order of the list decides which is first.
    ASSERT_TRUE(CompareASCAlgorithm::createCompatible(DataList{&b, &a}, &made));
    // Takes ownership at once, so the algorithm is deleted even if the assertion below ends the
    // test.
    std::unique_ptr<Algorithm> owned(made);
    auto* compare = dynamic_cast<CompareASCAlgorithm*>(made);
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(&compare->first(), &b);
    EXPECT_EQ(&compare->second(), &a);
}

namespace
{
/// Both collections shown in one view under their built-in sheets, restyled whenever their
/// display options change, as the display handler does.
class ComparedDisplay : public CompareASCAlgorithmTest
{
protected:
    void show()
    {
        for (GenericASC* collection : {&first, &second})
        {
            // A single triangle is enough to give each collection one GL mesh, whose colour and
            // opacity can then be read.
            auto mesh = std::make_unique<Mesh>("Body");
            mesh->addVertex({0, 0, 0});
            mesh->addVertex({1, 0, 0});
            mesh->addVertex({0, 1, 0});
            mesh->addFace({0, 1, 2});
            auto structure = std::make_unique<GenericAnatomicalStructure>("L1");
            structure->meshes()["Body"] = std::move(mesh);
            collection->addAnatomicalStructure(std::move(structure));
            // The reference stays valid when the vector grows, because the vector holds pointers
            // to the visualisers. The lambda connected below depends on this.
            auto& visualiser = *visualisers.emplace_back(std::make_unique<ASCVisualiser>(*collection));
            // The structure was added before the visualiser existed, so it has to be announced by
            // hand.
            for (AnatomicalStructure* shown : collection->anatomicalStructures())
                visualiser.onAdd(shown);
            visualiser.views() = {&view};
            visualiser.addToViews({&view});
            visualiser.updateAll();
            collection->components().get<ASCDisplayOptions>()->signalParametersChanged.connect(
                &receiver, [&visualiser] { visualiser.updateAll(); });
        }
    }

    /// The GL meshes in the view, the first collection's first.
    std::vector<const GlMesh*> meshes() const
    {
        std::vector<const GlMesh*> found;
        for (const GlObject* object : view.objects())
            if (const auto* mesh = dynamic_cast<const GlMesh*>(object))
                found.push_back(mesh);
        return found;
    }

    // Declared before the visualisers, so it outlives them on destruction. The collections they
    // show are members of the base class and last longer still.
    GlVolumeView view;
    std::vector<std::unique_ptr<ASCVisualiser>> visualisers;
};
}    // namespace

TEST_F(ComparedDisplay, TheFirstCollectionIsRedAndTheSecondBlueBothHalfTransparent)
{
    // The display is set up before the algorithm is built, so the new sheets reach the meshes
    // through the change signal of the options.
    show();
    CompareASCAlgorithm compare(first, second);
    std::vector<const GlMesh*> shown = meshes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0]->visible());
    EXPECT_EQ(shown[0]->frontMaterial().diffuse, Eigen::Vector3f(1, 0, 0));
    EXPECT_DOUBLE_EQ(shown[0]->alpha(), 0.5);
    EXPECT_EQ(shown[1]->frontMaterial().diffuse, Eigen::Vector3f(0, 0, 1));
    EXPECT_DOUBLE_EQ(shown[1]->alpha(), 0.5);

    // At 1.0 the first collection is opaque and the second gets 1 - 1 = 0. The mesh pointers are
    // those taken before the change, so restyling has to keep the GL meshes and alter them in
    // place.
    compare.blending.setValue(1.0);
    EXPECT_DOUBLE_EQ(shown[0]->alpha(), 1.0);
    EXPECT_DOUBLE_EQ(shown[1]->alpha(), 0.0);
}
