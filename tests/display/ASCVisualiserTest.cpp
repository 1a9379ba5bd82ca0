/*
 * Tests the visualiser of a whole collection, which holds one visualiser per structure and another
 * for the objects the collection owns itself. From the selection and focus it derives the state
 * classes that style rules match on. GL objects go into the object lists of the views, while
 * images become layers of the slices, so the tests check both places when structures are added,
 * taken or added again. Adding and removing take effect at once; a changed selection or attribute
 * is followed by updateAll before its styling is checked.
 */
#include "tests/display/ShownCollection.h"
#include "tests/display/StylingFixture.h"

#include "platform/data/Selection.h"
#include "platform/display/DisplayOptions2d.h"

#include <gtest/gtest.h>

using namespace Revududu;
using Revududu::Testing::DescribedStructure;
using Revududu::Testing::ShownCollection;

namespace
{
using Classes = std::set<std::string>;

class ASCVisualiserTest : public ShownCollection
{
protected:
    /// Every GL object of the structure's visualiser.
    std::vector<const GlObject*> objectsOf(AnatomicalStructureVisualiser& shown)
    {
        std::vector<const GlObject*> objects;
        auto collect = [&objects](const auto& visualiser) {
            for (const auto& [key, object] : visualiser.objects())
                objects.push_back(object.get());
        };
        // The order matters: one test compares this list with the complete object list of a view.
        // Splines are not collected, so a structure used for that comparison must have none.
        collect(shown.meshes());
        collect(shown.meshOutlines());
        collect(shown.keypoints());
        collect(shown.planes());
        collect(shown.planeArrows());
        return objects;
    }

    /// A structure with a mesh, a keypoint, a plane and a visible image.
    AnatomicalStructure& addFilledStructure(const std::string& identifier)
    {
        AnatomicalStructure& structure = addStructure(identifier);
        structure.meshes().set("surface", triangle("surface"));
        structure.keypoints()["tip"] = Eigen::Vector3d(1, 2, 3);
        structure.planes()["cut"] = Eigen::Vector4d(0, 0, 1, -2);
        auto images = std::make_unique<SharedImageSet>();
        images->add(std::make_shared<SharedImage>(ImageDescriptorWorld(
            ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 2)), Eigen::Matrix4d::Identity())));
        structure.images().set("ct", std::move(images));
        return structure;
    }
};

TEST_F(ASCVisualiserTest, EveryStructureHasExactlyFiveStatesFromTheSelection)
{
    for (int i = 0; i < 3; ++i)
        addStructure("s" + std::to_string(i));
    show();
    AnatomicalStructure& s0 = *collection.anatomicalStructure(0);
    AnatomicalStructure& s2 = *collection.anatomicalStructure(2);

    // The whole set is compared, so an extra state fails as well. A leading "!" marks a state that
    // does not hold, which is why there are five entries in either case.
    EXPECT_EQ(visualiser->pseudoClasses(s0), (Classes{"!any-selected", "!focus", "!is2d", "!projective", "!selected"}))
        << "nothing selected: none is selected";

    // Structures 1 and 2 are selected and 2 has the focus. Structure 0 gets "any-selected" from
    // the others while staying "!selected" itself.
    collection.setSelection(Selection({1, 2}, 2));
    EXPECT_EQ(visualiser->pseudoClasses(s2), (Classes{"any-selected", "focus", "!is2d", "!projective", "selected"}));
    EXPECT_EQ(visualiser->pseudoClasses(s0), (Classes{"any-selected", "!focus", "!is2d", "!projective", "!selected"}));
    EXPECT_EQ(visualiserOf(s2).pseudoClasses(), visualiser->pseudoClasses(s2));
    // Asked without a structure, the collection's visualiser reports no states.
    EXPECT_TRUE(visualiser->pseudoClasses().empty());

    // The 2-D flag is the structure's own, not the collection's.
    collection.addAnatomicalStructure("flat", std::make_unique<DescribedStructure>("flat", true));
    EXPECT_TRUE(visualiser->pseudoClasses(*collection.anatomicalStructure(3)).contains("is2d"));
}

TEST_F(ASCVisualiserTest, TheCollectionsOwnObjectsHaveTheFocusWhileNoStructureHasIt)
{
    addStructure("s0");
    collection.keypoints()["origin"] = Eigen::Vector3d::Zero();
    show();
    // The map lists structures only; the visualiser of the collection's own objects is kept apart
    // and not counted.
    EXPECT_EQ(visualiser->structureVisualisers().size(), 1u);
    EXPECT_EQ(visualiser->ownVisualiser().as().identifier(), "GenericASC");
    EXPECT_TRUE(visualiser->ownVisualiser().pseudoClasses().contains("focus"));
    EXPECT_TRUE(volume.contains(visualiser->ownVisualiser().keypoints().objects().at("origin").get()));

    // The focus moves to the structure, so the collection's own objects lose it in the same step.
    collection.setFocus(0);
    EXPECT_TRUE(visualiser->ownVisualiser().pseudoClasses().contains("!focus"));
    EXPECT_TRUE(visualiser->pseudoClasses(*collection.anatomicalStructure(0)).contains("focus"));
}

TEST_F(ASCVisualiserTest, ACollectionWithoutStructuresHasOnlyItsOwnVisualiser)
{
    show();
    EXPECT_TRUE(visualiser->structureVisualisers().empty());
    EXPECT_TRUE(volume.objects().empty());
}

TEST_F(ASCVisualiserTest, StructuresAddedAndRemovedComeAndGoInEveryView)
{
    // An empty rule text takes the place of the built-in sheets, under which visibility depends on
    // the selection.
    useRules("");
    addFilledStructure("first");
    show();
    // Taken with only the first structure shown; the count must return to this value once the
    // second is gone.
    const std::size_t before = volume.objects().size();

    AnatomicalStructure& added = addFilledStructure("second");
    AnatomicalStructureVisualiser& shown = visualiserOf(added);
    for (const GlObject* object : objectsOf(shown))
    {
        EXPECT_TRUE(slice.contains(object) && volume.contains(object)) << object->typeName();
        EXPECT_TRUE(object->visible()) << object->typeName() << " is styled at once";
    }
    // The address is kept so that the layer can still be recognised after the structure has left
    // the collection.
    SharedImageSet* images = added.images()["ct"].value().get();
    // Images are not GL objects of the view but layers of its slice; the newest layer is the last.
    EXPECT_EQ(slice.slice().data().back().first, images);

    // Holding the structure keeps its image set alive, so the checks show that taking it out, not
    // destroying it, cleared the views.
    const std::unique_ptr<AnatomicalStructure> taken = collection.takeAnatomicalStructure(&added);
    EXPECT_EQ(volume.objects().size(), before);
    EXPECT_EQ(slice.objects().size(), before);
    EXPECT_EQ(slice.slice().data().size(), 1u);
    EXPECT_NE(slice.slice().data()[0].first, images);
    EXPECT_FALSE(visualiser->structureVisualisers().contains(&added));

    // No longer shown: nothing happens.
    visualiser->removeAnatomicalStructureVisualiser(*taken);
}

TEST_F(ASCVisualiserTest, MovingObjectsBetweenViewsLeavesTheViewSetAlone)
{
    addFilledStructure("first");
    show({&slice});
    GlVolumeView other;
    // Only the objects are passed to the other view. It does not become one of the visualiser's
    // views, so the set still names the slice alone.
    visualiser->addToViews({&other});
    EXPECT_EQ(other.objects().size(), slice.objects().size());
    EXPECT_EQ(visualiser->views(), (std::set<GlView*>{&slice}));
    visualiser->removeFromViews({&other});
    EXPECT_TRUE(other.objects().empty());
    EXPECT_FALSE(slice.objects().empty());
    EXPECT_EQ(visualiser->views(), (std::set<GlView*>{&slice}));

    const GlObject* one = slice.objects().front();
    // The view hands out const pointers while this overload takes a mutable one, hence the cast.
    visualiser->removeFromViews(const_cast<GlObject*>(one));
    EXPECT_FALSE(slice.contains(one));
}

TEST_F(ASCVisualiserTest, AStructureAddedAgainLeavesNoDeletedObjectInAnyView)
{
    useRules("");
    AnatomicalStructure& structure = addFilledStructure("first");
    show();
    // Reports a structure that is already shown, so its visualiser is set up a second time.
    visualiser->onAdd(&structure);
    const std::vector<const GlObject*> current = objectsOf(visualiserOf(structure));
    // The lists must match entry for entry. A pointer left from the first setup would make the
    // view's list longer than the current one.
    EXPECT_EQ(std::vector<const GlObject*>(volume.objects().begin(), volume.objects().end()), current);
    EXPECT_EQ(slice.slice().data().size(), 1u);
    // A restyle and a removal follow, because both would touch stale objects if some were still
    // registered.
    visualiser->updateAll();
    collection.takeAnatomicalStructure(&structure);
    EXPECT_TRUE(volume.objects().empty());
}

TEST_F(ASCVisualiserTest, AfterDestructionNoViewHoldsAnythingOfTheCollection)
{
    useRules("");
    addFilledStructure("first");
    addFilledStructure("second");
    collection.meshes().set("table", triangle("table"));
    show();
    // Confirms that there is something to remove; otherwise the empty lists below would prove
    // nothing. Two structures with one image each give two layers.
    ASSERT_FALSE(volume.objects().empty());
    ASSERT_EQ(slice.slice().data().size(), 2u);
    visualiser.reset();
    EXPECT_TRUE(volume.objects().empty());
    EXPECT_TRUE(slice.objects().empty());
    EXPECT_TRUE(slice.slice().data().empty());
    // No visualiser follows the collection any more.
    addStructure("after");
}

/// The built-in sheets, from the user's side: a view in the set and a restyle after each change,
/// as the display handler does.
TEST_F(ASCVisualiserTest, UnderTheBuiltInSheetsFocusSelectionAndHidingShowAsExpected)
{
    AnatomicalStructure& liver = addStructure("Revududu.Liver");
    liver.meshes().set("surface", triangle("surface"));
    AnatomicalStructure& other = addStructure("Revududu.Spine.L1");
    other.keypoints()["tip"] = Eigen::Vector3d(0, 0, 0);
    show({&slice});
    // These references are used across all the restyles below, so the test relies on updateAll
    // changing the objects in place and not rebuilding them.
    const GlMesh& surface = *visualiserOf(liver).meshes().objects().at("surface");
    const GlMeshOutline& outline = *visualiserOf(liver).meshOutlines().objects().at("surface");
    EXPECT_FALSE(outline.visible());

    // The liver is selected and focused, which brings up its outline and keeps the surface opaque.
    collection.setSelection(Selection({0}, 0));
    visualiser->updateAll();
    EXPECT_TRUE(outline.visible());
    EXPECT_EQ(outline.options().lineWidth.value(), 2.0);
    // Colour parts from 0 to 255 are scaled to 0 to 1: 108 / 255 is about 0.424. The comparison
    // allows for rounding, and the last part is full opacity.
    EXPECT_TRUE(outline.options().lineColor.value().isApprox(Eigen::Vector4d(108 / 255.0, 46 / 255.0, 31 / 255.0, 1), 1e-6))
        << outline.options().lineColor.value().transpose();
    EXPECT_DOUBLE_EQ(surface.alpha(), 1.0);

    // Selection and focus pass to the other structure, so the liver's surface fades to a quarter
    // and its outline goes.
    collection.setSelection(Selection({1}, 1));
    visualiser->updateAll();
    EXPECT_DOUBLE_EQ(surface.alpha(), 0.25);
    EXPECT_FALSE(outline.visible());

    // The selection is cleared first, so the hiding that follows is due to the attribute alone.
    collection.setSelection(Selection());
    liver.attributes().setParam("hidden", std::string("true"));
    visualiser->updateAll();
    EXPECT_FALSE(surface.visible());
    EXPECT_FALSE(outline.visible());

    liver.attributes().setParam("hidden", std::string("false"));
    // This attribute sits on the mesh, not on the structure, and works differently: the surface
    // remains visible but its alpha becomes 0.
    liver.meshes()["surface"].modify([](Properties& a) { a.setParam("hidden_3d", std::string("true")); });
    visualiser->updateAll();
    EXPECT_TRUE(surface.visible());
    EXPECT_EQ(surface.alpha(), 0.0);
}
}    // namespace
