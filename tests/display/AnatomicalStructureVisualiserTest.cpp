/*
 * Tests the visualiser of a single structure, which turns meshes, keypoints, planes and splines
 * into GL objects and image sets into slice layers. Changes to the structure's data reach the
 * views directly, while changed style rules wait for the next updateAll. Images have the most
 * rules: their window and level are reset when they are newly shown, kept during restyles, and
 * carried over when the image set is replaced. Counters for setData calls and object writes show
 * that nothing is handed over again without need.
 */
#include "tests/display/ShownCollection.h"

#include "platform/data/Spline.h"
#include "platform/display/DisplayOptions2d.h"

#include <gtest/gtest.h>

#include <map>

using namespace Revududu;
using Revududu::Testing::ShownCollection;

namespace
{
using Layers = std::vector<GlSlice::Layer>;

class AnatomicalStructureVisualiserTest : public ShownCollection
{
protected:
    AnatomicalStructureVisualiserTest()
    {
        // The rules are emptied before the structure is added, so each test starts without the
        // built-in sheets and sets its own rules where it needs them.
        useRules("");
        structure = &addStructure("Revududu.Liver");
    }

    /// An image set of one 2x2x2 image, without display options.
    static std::unique_ptr<SharedImageSet> imageSet()
    {
        auto images = std::make_unique<SharedImageSet>();
        images->add(std::make_shared<SharedImage>(ImageDescriptorWorld(
            ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 2)), Eigen::Matrix4d::Identity())));
        return images;
    }

    /// Stores a new image set under the key and returns it.
    SharedImageSet& addImage(const std::string& key) { return *structure->images().set(key, imageSet())->value(); }

    static DisplayOptions2d& optionsOf(SharedImageSet& images)
    {
        // Only looks the options up and does not create them. A set that was added without options
        // has them once the visualiser has shown it, so call this after that point.
        DisplayOptions2d* options = images.components().get<DisplayOptions2d>();
        EXPECT_NE(options, nullptr);
        return *options;
    }

    // Owned by the collection; valid for as long as the structure stays in it.
    AnatomicalStructure* structure = nullptr;
};

TEST_F(AnatomicalStructureVisualiserTest, EveryGlObjectEntersAndLeavesEveryGivenView)
{
    structure->meshes().set("surface", triangle("surface"));
    structure->keypoints()["tip"] = Eigen::Vector3d(1, 2, 3);
    structure->planes()["cut"] = Eigen::Vector4d(0, 0, 1, -2);
    // With an empty view list the visualiser and its GL objects are built but put into no view, so
    // the calls below are the only ones that can add them.
    show({});
    AnatomicalStructureVisualiser& shown = visualiserOf(*structure);
    EXPECT_TRUE(volume.objects().empty()) << "built before the collection is shown: in no view";
    EXPECT_EQ(shown.keypoints().objects().size(), 1u);

    shown.addToViews({&slice, &volume});
    // Three entries give five objects, because a mesh also has an outline and a plane also has an
    // arrow.
    const std::vector<std::string> expected = {"GlMesh", "GlMeshOutline", "GlPoint", "GlPlane", "GlArrow"};
    EXPECT_EQ(typeNames(slice), expected);
    EXPECT_EQ(typeNames(volume), expected);
    EXPECT_TRUE(visualiser->views().empty()) << "the view set is the handler's";

    shown.removeFromViews({&slice, &volume});
    EXPECT_TRUE(slice.objects().empty());
    EXPECT_TRUE(volume.objects().empty());
}

TEST_F(AnatomicalStructureVisualiserTest, AnImageWithoutVisibilityGoesOnTopOfEverySliceWithTheFullRange)
{
    SharedImageSet background;
    DisplayOptions2d backgroundOptions(&background);
    // The slice already has a layer that does not belong to the collection. It must stay, with the
    // new image placed after it.
    slice.slice().setData({{&background, &backgroundOptions}});
    SharedImageSet& images = addImage("ct");
    // Earlier settings do not survive being shown anew.
    DisplayOptions2d& own = *images.components().add(std::make_unique<DisplayOptions2d>(&images));
    own.setWindow(400);
    own.setLevel(40);

    show({&slice, &secondSlice, &volume});
    EXPECT_EQ(slice.slice().data(), (Layers{{&background, &backgroundOptions}, {&images, &own}}));
    EXPECT_EQ(secondSlice.slice().data(), (Layers{{&images, &own}}));
    // A window of 1 centred on a level of 0.5 covers the range from 0 to 1.
    EXPECT_EQ(own.window(), 1.0);
    EXPECT_EQ(own.level(), 0.5);
    EXPECT_EQ(images.components().size(), 1u) << "the image set's own options are used, not a second one";
    EXPECT_TRUE(volume.objects().empty()) << "images never enter volume views";

    // An image set without display options gets its own.
    SharedImageSet& second = addImage("mr");
    EXPECT_EQ(secondSlice.slice().data().back(), (GlSlice::Layer{&second, &optionsOf(second)}));
    EXPECT_EQ(optionsOf(second).data(), &second);
}

TEST_F(AnatomicalStructureVisualiserTest, VisibilityFalseRemovesTheImageAndShowingItAgainResetsTheRange)
{
    SharedImageSet& images = addImage("ct");
    show();
    // Moves the values away from 1.0 and 0.5, so the check after the image returns can tell a
    // reset from values that were kept.
    optionsOf(images).setWindow(200);
    optionsOf(images).setLevel(20);

    useRules("Images { visibility: false; }");
    EXPECT_EQ(slice.slice().data().size(), 1u) << "styles apply at the next restyle";
    visualiser->updateAll();
    EXPECT_TRUE(slice.slice().data().empty());
    // Read after the image has gone. The next restyle finds the same empty list and must not call
    // setData.
    const int calls = slice.slice().setDataCount();
    visualiser->updateAll();
    EXPECT_EQ(slice.slice().setDataCount(), calls) << "an unchanged list is not handed back";

    useRules("Images { visibility: true; }");
    visualiser->updateAll();
    EXPECT_EQ(slice.slice().data(), (Layers{{&images, &optionsOf(images)}}));
    EXPECT_EQ(optionsOf(images).window(), 1.0);
    EXPECT_EQ(optionsOf(images).level(), 0.5);
}

// A restyle resolves an entry's style once for both of its GL objects: each takes its part.
TEST_F(AnatomicalStructureVisualiserTest, ARestyleStylesBothGlObjectsOfEveryEntry)
{
    structure->meshes().set("surface", triangle("surface"));
    structure->planes()["cut"] = Eigen::Vector4d(0, 0, 1, -2);
    // An empty spline is enough, as only the styling of its two GL objects is checked.
    structure->splines().set("path", std::make_unique<Spline>());
    show();
    // The rules change after the show, so the styles checked below can come only from the explicit
    // restyle.
    useRules("Meshes { outline_width: 3; color_outline: (0 0 1); color_surface: (1 1 0); }"
             "Planes { color: (1 0 0); } Splines { smooth_spline: false; color: (0 1 0); line_width: 2; }");
    visualiser->updateAll();

    const AnatomicalStructureVisualiser& shown = visualiserOf(*structure);
    const GlMesh& mesh = *shown.meshes().objects().at("surface");
    const GlMeshOutline& outline = *shown.meshOutlines().objects().at("surface");
    EXPECT_EQ(mesh.frontMaterial().diffuse, Eigen::Vector3f(1, 1, 0));
    EXPECT_TRUE(outline.visible());
    EXPECT_EQ(outline.options().lineWidth.value(), 3.0);
    // The rule gives three colour parts; the outline stores four, with an opacity of 1 added.
    EXPECT_EQ(outline.options().lineColor.value(), Eigen::Vector4d(0, 0, 1, 1));
    EXPECT_EQ(shown.planes().objects().at("cut")->color(), Eigen::Vector3d(1, 0, 0));
    EXPECT_EQ(shown.planeArrows().objects().at("cut")->color(), Eigen::Vector3d(1, 0, 0));
    // Both a spline and a polyline object exist for the entry. With smooth_spline false the spline
    // is hidden and the polyline is shown with the colour and width of the rule.
    EXPECT_FALSE(shown.splines().objects().at("path")->visible());
    const GlPolyLine& polyLine = *shown.polyLines().objects().at("path");
    EXPECT_TRUE(polyLine.visible());
    EXPECT_EQ(polyLine.color(), Eigen::Vector3d(0, 1, 0));
    EXPECT_EQ(polyLine.lineWidth(), 2.0f);
}

TEST_F(AnatomicalStructureVisualiserTest, AVisibleImageKeepsItsWindowAndLevelAndTheSliceIsLeftAlone)
{
    SharedImageSet& images = addImage("ct");
    show();
    // Stands for a user's adjustment. It must survive restyles, since only an image that was not
    // in the slice before gets its range reset.
    optionsOf(images).setWindow(200);
    optionsOf(images).setLevel(20);
    const int calls = slice.slice().setDataCount();
    for (int i = 0; i < 3; ++i)
        visualiser->updateAll();
    EXPECT_EQ(slice.slice().setDataCount(), calls);
    EXPECT_EQ(optionsOf(images).window(), 200);
    EXPECT_EQ(optionsOf(images).level(), 20);
}

TEST_F(AnatomicalStructureVisualiserTest, ARemovedImageLeavesEverySliceAtOnce)
{
    addImage("ct");
    SharedImageSet& kept = addImage("mr");
    show({&slice, &secondSlice, &volume});
    // Keeps the taken image set alive, so the layers must vanish because of the removal itself.
    // The layer of "mr" stays with its own options.
    const std::unique_ptr<SharedImageSet> removed = structure->images().take("ct");
    EXPECT_EQ(slice.slice().data(), (Layers{{&kept, &optionsOf(kept)}}));
    EXPECT_EQ(secondSlice.slice().data(), (Layers{{&kept, &optionsOf(kept)}}));
}

TEST_F(AnatomicalStructureVisualiserTest, AReplacedImageSetTakesOverItsLayerAndSettings)
{
    // Three images put "b" in the middle at index 1, so a replacement that was merely appended
    // would show up at the wrong place.
    addImage("a");
    SharedImageSet& old = addImage("b");
    addImage("c");
    show({&slice, &secondSlice});
    DisplayOptions2d& oldOptions = optionsOf(old);
    // All four settings are changed, so that each one can be seen to carry over to the new image
    // set.
    oldOptions.setWindow(300);
    oldOptions.setLevel(30);
    oldOptions.setOpacity(0.5);
    oldOptions.setColormap(GlColormap::Preset::Viridis);
    // A slice that does not show the old image is left alone.
    secondSlice.slice().setData({});
    // Counted after the list was emptied by hand; the replacement must not call setData on this
    // slice again.
    const int secondCalls = secondSlice.slice().setDataCount();

    auto replacement = imageSet();
    // The address is read before the move, because the pointer is null afterwards.
    SharedImageSet* current = replacement.get();
    structure->images()["b"] = std::move(replacement);

    ASSERT_EQ(slice.slice().data().size(), 3u);
    EXPECT_EQ(slice.slice().data()[1].first, current) << "same place in the list";
    // The new image set has options of its own, filled with the old values; the layer must point
    // to these and not to the old object.
    const DisplayOptions2d& taken = optionsOf(*current);
    EXPECT_EQ(slice.slice().data()[1].second, &taken);
    EXPECT_EQ(taken.window(), 300);
    EXPECT_EQ(taken.level(), 30);
    EXPECT_EQ(taken.opacity(), 0.5);
    EXPECT_EQ(taken.colormap(), GlColormap::Preset::Viridis);
    EXPECT_EQ(secondSlice.slice().setDataCount(), secondCalls);
    EXPECT_TRUE(secondSlice.slice().data().empty());
}

TEST_F(AnatomicalStructureVisualiserTest, AnImageChangedInPlaceIsHandedToTheSliceAgainWithItsOwnOptions)
{
    SharedImageSet& images = addImage("ct");
    show();
    // The layer shows the image with options that are not its own.
    DisplayOptions2d foreign(&images);
    foreign.setWindow(50);
    slice.slice().setData({{&images, &foreign}});
    const int calls = slice.slice().setDataCount();

    // The callback alters nothing; the call only reports the image as changed in place, which must
    // lead to exactly one setData.
    structure->images()["ct"].modify([] {}, false);
    EXPECT_EQ(slice.slice().setDataCount(), calls + 1);
    EXPECT_EQ(slice.slice().data(), (Layers{{&images, &optionsOf(images)}}));
    // The window of 50 was set on the options the layer used before, so the settings in use are
    // copied into the image's own options.
    EXPECT_EQ(optionsOf(images).window(), 50);
}

TEST_F(AnatomicalStructureVisualiserTest, AddingOneKeypointMakesOneGlPointAndWritesNothingElse)
{
    structure->meshes().set("surface", triangle("surface"));
    structure->keypoints()["a"] = Eigen::Vector3d(0, 0, 0);
    structure->planes()["cut"] = Eigen::Vector4d(0, 0, 1, 0);
    addImage("ct");
    show();
    // Remembers the write count of each of the five objects present: mesh, outline, point, plane
    // and arrow.
    std::map<const GlObject*, int> writes;
    for (const GlObject* object : volume.objects())
        writes[object] = object->writeCount();
    const int calls = slice.slice().setDataCount();

    structure->keypoints()["b"] = Eigen::Vector3d(1, 1, 1);
    const GlPoint* added = visualiserOf(*structure).keypoints().objects().at("b").get();
    // The casts give both pointers the common base type that the braced list needs.
    for (GlView* view : {static_cast<GlView*>(&slice), static_cast<GlView*>(&volume)})
    {
        // Five objects become six in both views, and the new point is the last one.
        EXPECT_EQ(view->objects().size(), writes.size() + 1);
        EXPECT_EQ(view->objects().back(), added);
    }
    EXPECT_TRUE(added->visible()) << "styled at once";
    // The new point is not in this map, so the loop covers just the older objects, none of which
    // may have been written again.
    for (const auto& [object, count] : writes)
        EXPECT_EQ(object->writeCount(), count) << object->typeName();
    EXPECT_EQ(slice.slice().setDataCount(), calls);
}
}    // namespace
