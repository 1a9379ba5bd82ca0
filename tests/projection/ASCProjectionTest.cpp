// The projection algorithm's style sheet and the controller's projected display over an
// X-ray frame.
#include "projection/ASCProjectionAlgorithm.h"
#include "projection/ui/ASCProjectionController.h"
#include "projection/ProjectedAnatomicalStructure.h"

#include "display/ASCDisplayOptions.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Selection.h"
#include "platform/display/GlSliceView.h"
#include "platform/ui/DisplayWidgetMulti.h"
#include "style/Selector.h"
#include "style/StyleSheet.h"
#include "tests/plugin/PluginTestData.h"
#include "tests/support/XRayScene.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;
using RivizedPlugin::ContentType;

namespace
{
// The tests look the sheet up by this name, both while an algorithm lives and after it has gone,
// so it must match the name the algorithm gives its sheet character for character.
const std::string sheetName = "ASCProjection visibility hidden";

// Returns the names in list order, duplicates included, because the tests check where a sheet
// stands in the list and not just whether it is there.
std::vector<std::string> sheetNames(const ASCDisplayOptions& options)
{
    std::vector<std::string> names;
    for (const auto& sheet : options.styleSheets)
        names.push_back(sheet.name.value());
    return names;
}

/// Two vertebrae with a body each, and a keypoint, in front of a perspective X-ray frame.
class ASCProjectionTest : public testing::Test
{
protected:
    // Puts both vertebrae on rays of the X-ray frame itself, so their places in the picture are
    // known beforehand: L1 projects to column 90 and L2 to column 170, both on row 128. The
    // picture test reads its pixel from these numbers.
    ASCProjectionTest()
    {
        const FrameProjection frame = *FrameProjection::of(*xray);
        for (const auto& [identifier, u] : {std::pair("Revududu.Spine.L1", 90.0), std::pair("Revududu.Spine.L2", 170.0)})
        {
            auto structure = std::make_unique<GenericAnatomicalStructure>(identifier);
            structure->meshes().set("body", icosphere(alongRay(frame, u, 128, 600), 15.0, Eigen::Vector3d::UnitZ(), 2));
            // The keypoint sits at the centre of the body's sphere, so both project to the same
            // pixel.
            structure->keypoints()["centre"] = alongRay(frame, u, 128, 600);
            // The collection takes ownership. The order of adding fixes the indices the tests use:
            // L1 is 0 and L2 is 1.
            collection.addAnatomicalStructure(identifier, std::move(structure));
        }
    }

    // The options are a component of the collection and not of the algorithm, so a test can still
    // inspect the sheets once the algorithm is destroyed.
    ASCDisplayOptions& options() { return collection.components().getOrCreate<ASCDisplayOptions>(); }

    /// The algorithm with its controller on the display, initialised.
    void start()
    {
        // The algorithm must exist before the controller, which takes its raw pointer, and the
        // display must be set before init, which builds the projected objects in its 2-D view.
        // Meant for one call per test: a second call would destroy the old algorithm here while
        // the old controller still pointed to it. Anything init should find, such as an extra mesh
        // or style sheet, has to be added before start().
        algorithm = std::make_unique<ASCProjectionAlgorithm>(&collection, xray.get());
        controller = std::make_unique<ASCProjectionController>(algorithm.get());
        controller->setDisplayWidget(&display);
        view().slice().setData({{xray.get(), nullptr}});
        controller->init();
    }

    // Dereferences the display's 2-D view, so it must not be used after clearViews(). The cast to
    // a reference throws std::bad_cast if the view holds another kind of GL view.
    GlSliceView& view() { return dynamic_cast<GlSliceView&>(display.view2D()->glView()); }
    ProjectedAnatomicalStructure& projected(int index)
    {
        // Goes from index to structure pointer to projection, as the controller's map is keyed by
        // the structure. at() throws if the controller holds no projection for that structure.
        return *controller->projectedStructures().at(collection.anatomicalStructure(index));
    }

    // The order of these members matters. They are destroyed from the bottom up, so the controller
    // goes before the algorithm and display it points to, and the algorithm before the collection
    // and images it was given.
    std::unique_ptr<SharedImageSet> xray = xrayFrame(true);
    GenericASC collection;
    DisplayWidgetMulti display;
    std::unique_ptr<ASCProjectionAlgorithm> algorithm;
    std::unique_ptr<ASCProjectionController> controller;
};
}    // namespace

TEST(ASCProjectionAlgorithmTest, OffersItselfForOneCollectionAndOneXRayImageSetOnly)
{
    PluginTestData d;
    struct Case
    {
        const char* what;
        DataList data;
        bool accepted;
    };
    // Acceptance depends on what the list contains and not on its order: exactly one collection
    // together with one X-ray image set, and nothing else.
    const Case cases[] = {
        {"a collection and X-ray images", {d.first.get(), d.xray.get()}, true},
        {"X-ray images first", {d.xray.get(), d.first.get()}, true},
        {"CT images", {d.first.get(), d.ct.get()}, false},
        {"two collections", {d.first.get(), d.second.get()}, false},
        {"a third item", {d.first.get(), d.xray.get(), d.ct.get()}, false},
        {"X-ray images alone", {d.xray.get()}, false},
        {"no collection", {d.xray.get(), &d.other}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Algorithm* out = nullptr;
        // With a null output pointer the call only answers whether the data fit. The second call,
        // with an output, must give the same answer and also create the algorithm, which the
        // caller then owns. For refused data the output stays null.
        EXPECT_EQ(ASCProjectionAlgorithm::createCompatible(c.data, nullptr), c.accepted);
        EXPECT_EQ(ASCProjectionAlgorithm::createCompatible(c.data, &out), c.accepted);
        const std::unique_ptr<Algorithm> made(out);
        EXPECT_EQ(made != nullptr, c.accepted);
        if (auto* projection = dynamic_cast<ASCProjectionAlgorithm*>(made.get()))
        {
            // The inputs are told apart by type, so the case with the X-ray images first must
            // still end up with the same collection and images.
            EXPECT_EQ(projection->collection(), d.first.get());
            EXPECT_EQ(projection->xrayImages(), d.xray.get());
        }
    }
}

TEST_F(ASCProjectionTest, TheSheetHidesProjectedObjectsExactlyWhileVisibleIsFalse)
{
    {
        ScopedLogCapture log;
        ASCProjectionAlgorithm projection(&collection, xray.get());
        // The pointer is kept for the whole block. Reading "enabled" through it after each change
        // of "visible" shows that this one sheet is switched on and off and not replaced.
        const auto* sheet = options().getStyleSheet(sheetName);
        ASSERT_NE(sheet, nullptr);
        const std::vector<std::string> names = sheetNames(options());
        const auto at = std::find(names.begin(), names.end(), sheetName);
        ASSERT_NE(at + 1, names.end());
        // With the system's hidden sheet present, the new sheet goes directly in front of it and
        // not at the end.
        EXPECT_EQ(*(at + 1), "Revududu System Hidden Attributes");
        ASSERT_EQ(sheet->styleRules.size(), 1u);
        EXPECT_EQ(sheet->styleRules[0].selector().str(), "*:projective");
        // Starts at the opposite of the expected value, so a declaration that left the variable
        // untouched would fail the check below.
        bool visibility = true;
        EXPECT_TRUE(sheet->styleRules[0].declarations().param("visibility", visibility));
        EXPECT_FALSE(visibility);
        EXPECT_FALSE(sheet->enabled.value());

        const AnatomicalStructure& l1 = *collection.anatomicalStructure(0);
        // The two sets differ only in the projective class, so a different result from shown() can
        // only come from the sheet's "*:projective" selector.
        const std::set<std::string> projective = {"!focus", "!selected", "!any-selected", "!is2d", "projective"};
        const std::set<std::string> ordinary = {"!focus", "!selected", "!any-selected", "!is2d", "!projective"};
        auto shown = [&](const std::set<std::string>& classes) {
            // Visible is the starting value, so the lambda also returns true when no enabled sheet
            // sets the visibility.
            bool v = true;
            options().combinedStyles(l1, ContentType::Keypoints, "centre", classes).param("visibility", v);
            return v;
        };
        projection.visible.setValue(false);
        EXPECT_TRUE(sheet->enabled.value());
        EXPECT_FALSE(shown(projective));
        EXPECT_TRUE(shown(ordinary));
        projection.visible.setValue(true);
        EXPECT_FALSE(sheet->enabled.value());
        EXPECT_TRUE(shown(projective));

        // Computing changes nothing, and says it succeeded.
        projection.compute();
        EXPECT_EQ(projection.status(), Algorithm::Success);
        EXPECT_TRUE(log.messages().empty());
    }
    // The block's end destroyed the algorithm, and its sheet must have left the collection's
    // options with it.
    EXPECT_EQ(options().getStyleSheet(sheetName), nullptr);
}

TEST_F(ASCProjectionTest, ASecondAlgorithmReusesTheSheetAndEitherRemovesItAndWithoutTheHiddenSheetItGoesLast)
{
    auto first = std::make_unique<ASCProjectionAlgorithm>(&collection, xray.get());
    const std::size_t sheets = options().styleSheets.size();
    auto second = std::make_unique<ASCProjectionAlgorithm>(&collection, xray.get());
    // The second algorithm finds the sheet by name and adds none. Destroying either one removes
    // the shared sheet, so the first algorithm's destructor then has to cope with a sheet that is
    // already gone.
    EXPECT_EQ(options().styleSheets.size(), sheets);
    second.reset();
    EXPECT_EQ(options().getStyleSheet(sheetName), nullptr);
    first.reset();
    EXPECT_EQ(options().getStyleSheet(sheetName), nullptr);

    options().removeStyleSheetsByName("Revududu System Hidden Attributes");
    ASCProjectionAlgorithm last(&collection, xray.get());
    EXPECT_EQ(sheetNames(options()).back(), sheetName);
}

TEST_F(ASCProjectionTest, InitProjectsEveryStructureAndTheCollectionAndFollowsAdditionsAndRemovals)
{
    collection.meshes().set("table", icosphere(Eigen::Vector3d(0, 0, 100), 5.0, Eigen::Vector3d::UnitZ(), 1));
    start();
    ASSERT_EQ(controller->projectedStructures().size(), 2u);
    ASSERT_NE(controller->collectionProjection(), nullptr);
    EXPECT_EQ(&controller->collectionProjection()->as(), &collection);
    // Two structures of one mesh and one keypoint each, and the collection's mesh.
    EXPECT_EQ(view().objects().size(), 3u + 3u + 2u);
    // The whole of init asks for a single redraw, however many structures it projects.
    EXPECT_EQ(display.view2D()->updateRequests(), 1);

    auto added = std::make_unique<GenericAnatomicalStructure>("Revududu.Spine.L3");
    added->keypoints()["centre"] = Eigen::Vector3d(0, 0, 0);
    collection.addAnatomicalStructure("Revududu.Spine.L3", std::move(added));
    // No call to the controller is needed, as it follows the collection by itself. L3 has just a
    // keypoint, so the view grows from 8 objects to 9.
    EXPECT_EQ(controller->projectedStructures().size(), 3u);
    EXPECT_EQ(view().objects().size(), 9u);

    // Taken before the removal and afterwards only compared as an address. It must not be
    // dereferenced once the structure has been taken.
    const GlObject* removedBody = projected(0).meshes().objects().at("body").get();
    std::unique_ptr<AnatomicalStructure> taken = collection.takeAnatomicalStructure(collection.anatomicalStructure(0));
    EXPECT_EQ(controller->projectedStructures().size(), 2u);
    EXPECT_FALSE(view().contains(removedBody));
    // L1 takes its three objects with it, so 9 - 3 = 6 remain: three for L2, one for L3 and two
    // for the table.
    EXPECT_EQ(view().objects().size(), 6u);

    controller.reset();
    EXPECT_TRUE(view().objects().empty());
}

TEST_F(ASCProjectionTest, EveryChangeRestylesEveryProjectedObjectAndAsksForOneRedraw)
{
    // The selector needs both focus and projective, so the size of 12 reaches only the keypoint
    // projected from the focused structure.
    options().getOrAppendStyleSheet("Focus", std::nullopt).appendOrModify(
        RivizedPlugin::Selector::parse("Keypoints:focus:projective"), [](Properties& d) { d.setParam("point_size", 12.0); });
    start();
    const GlPoint& l1 = *projected(0).keypoints().objects().at("centre")->wrapped();
    const GlPoint& l2 = *projected(1).keypoints().objects().at("centre")->wrapped();
    EXPECT_NE(l1.pointSize(), 12.0f);
    int requests = display.view2D()->updateRequests();

    collection.setFocus(1);
    EXPECT_EQ(l2.pointSize(), 12.0f);
    EXPECT_NE(l1.pointSize(), 12.0f);
    // The focus change restyles both structures but must add exactly one request, not one per
    // structure.
    EXPECT_EQ(display.view2D()->updateRequests(), ++requests);
    collection.setFocus(0);
    EXPECT_EQ(l1.pointSize(), 12.0f);
    EXPECT_NE(l2.pointSize(), 12.0f);

    // "visible": the sheet is switched before the restyle sees it.
    requests = display.view2D()->updateRequests();
    algorithm->visible.setValue(false);
    EXPECT_FALSE(l1.visible());
    EXPECT_FALSE(l2.visible());
    EXPECT_GE(display.view2D()->updateRequests(), requests + 2);    // the sheet's changes, then "visible"
    algorithm->visible.setValue(true);
    EXPECT_TRUE(l1.visible());

    // hidden_xrays hides the projection of one structure only.
    collection.anatomicalStructure(1)->attributes().setParam("hidden_xrays", std::string("true"));
    collection.collectionChanged.emitSignal();
    EXPECT_TRUE(l1.visible());
    EXPECT_FALSE(l2.visible());
}

TEST_F(ASCProjectionTest, ProjectedMeshesAreFaintWithTwoPixelOutlines)
{
    start();
    const ProjectedAnatomicalStructure& l1 = projected(0);
    const GlMesh& surface = *l1.meshes().objects().at("body")->wrapped();
    const GlMeshOutline& outline = *l1.meshOutlines().objects().at("body")->wrapped();
    // The test sets no style of its own, so these are the values a projected mesh gets by default.
    EXPECT_DOUBLE_EQ(surface.alpha(), 0.1);
    EXPECT_TRUE(outline.visible());
    EXPECT_DOUBLE_EQ(outline.options().lineWidth.value(), 2.0);
}

TEST_F(ASCProjectionTest, WithoutA2DViewInitBuildsNothingAndReportsIt)
{
    // The set-up is repeated here because start() goes through view(), which needs the 2-D view
    // that was just removed. The log capture opens after construction, so only messages from init
    // are counted.
    display.clearViews();
    algorithm = std::make_unique<ASCProjectionAlgorithm>(&collection, xray.get());
    controller = std::make_unique<ASCProjectionController>(algorithm.get());
    controller->setDisplayWidget(&display);
    ScopedLogCapture log;
    controller->init();
    EXPECT_TRUE(controller->projectedStructures().empty());
    EXPECT_EQ(controller->collectionProjection(), nullptr);
    EXPECT_EQ(log.messages(Log::Error).size(), 1u);
    collection.setFocus(1);    // nothing is connected
}

TEST_F(ASCProjectionTest, ThePictureShowsTheStructuresOverTheFrameAndTheBareFrameWhileHidden)
{
    start();
    // The reference picture comes from a separate view of the same size that shows the same frame
    // and no structures.
    const std::optional<ProjectionCanvas> bare = [&] {
        InteractiveView frameOnly(std::make_unique<GlSliceView>(), frameSize, frameSize);
        dynamic_cast<GlSliceView&>(frameOnly.glView()).slice().setData({{xray.get(), nullptr}});
        return frameOnly.render();
    }();
    ASSERT_TRUE(bare);
    const std::optional<ProjectionCanvas> picture = display.view2D()->render();
    ASSERT_TRUE(picture);
    const std::optional<ProjectionCanvas> cpu = display.view2D()->render(true);
    ASSERT_TRUE(cpu);
    // Pixels are stored row by row, so this is row 128, column 90, where the fixture placed L1.
    // The background pixel at row 5, column 5 lies away from both vertebrae and must stay as in
    // the bare frame.
    const int centreOfL1 = 128 * frameSize + 90;
    const int background = 5 * frameSize + 5;
    EXPECT_NE(picture->pixels()[centreOfL1], bare->pixels()[centreOfL1]);
    EXPECT_EQ(picture->pixels()[background], bare->pixels()[background]);
    EXPECT_TRUE(picture->pixels()[centreOfL1].isApprox(cpu->pixels()[centreOfL1], 1e-3f));

    algorithm->visible.setValue(false);
    const std::optional<ProjectionCanvas> hidden = display.view2D()->render();
    // The whole picture is compared here, byte for byte, so nothing of either structure may remain
    // anywhere once hidden.
    EXPECT_EQ(hidden->rgba8(), bare->rgba8());
}
