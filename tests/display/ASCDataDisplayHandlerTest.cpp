/*
 * Checks how display handlers keep collections on screen: a handler builds one visualiser per
 * collection on the first show, connects to the collection's signals and restyles when they fire.
 * Some tests use a handler of their own, whose visualiser writes its calls to a shared log, so
 * that building, adding and restyling can be compared as one sequence. Others go through the views
 * of the fixture and use the handlers registered there. The later tests take away the data, a view
 * or the handler and look for objects left behind in the views.
 */
#include "tests/display/DisplayHostFixture.h"

#include "display/ASCDisplayOptions.h"
#include "model/ASCSet.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/display/GlMesh.h"
#include "platform/image/SharedImageSet.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

using namespace Revududu;
using Revududu::Testing::DisplayHostFixture;

namespace
{
/// A collection visualiser that writes down when it is built, when a structure is added to it
/// and when it restyles everything.
class RecordingVisualiser : public ASCVisualiser
{
public:
    // The base class is complete before the body runs, so the visualiser of the collection's own
    // objects can already be asked for its identifier.
    explicit RecordingVisualiser(GenericASC& collection)
        : ASCVisualiser(collection)
    {
        log().push_back("built for " + ownVisualiser().as().identifier());
    }
    // The entry is written before the base call, so the log keeps the order in which calls begin.
    // The base call is needed as well, since it does the actual work of adding the structure.
    void onAdd(AnatomicalStructure* structure) override
    {
        log().push_back("add " + structure->identifier());
        ASCVisualiser::onAdd(structure);
    }
    void updateAll() override
    {
        log().push_back("restyle");
        ASCVisualiser::updateAll();
    }
    // The handler creates its visualiser itself, so a test cannot give it a list to write to. One
    // list shared by all recording visualisers can be read from outside and outlives each of them.
    static std::vector<std::string>& log()
    {
        static std::vector<std::string> entries;
        return entries;
    }
};

using RecordingHandler = ASCDataDisplayHandler<GenericASC, RecordingVisualiser>;
using Log = std::vector<std::string>;

class CollectionDisplayTest : public DisplayHostFixture
{
protected:
    // The log is static and survives from one test to the next, so each test has to start by
    // emptying it.
    CollectionDisplayTest() { RecordingVisualiser::log().clear(); }

    /// The handler's connections on the collection's deletion, display options, selection,
    /// change and transformation signals.
    static std::vector<std::size_t> connections(const ASCDataDisplayHandlerBase& handler, GenericASC& collection)
    {
        // Creates the options if the collection has none yet, so counting is possible for a
        // collection whose options were never touched.
        const ASCDisplayOptions& options = collection.components().getOrCreate<ASCDisplayOptions>();
        return {handler.connectionsOf(collection.signalDeleted).size(),
                handler.connectionsOf(options.signalParametersChanged).size(),
                handler.connectionsOf(collection.signalSelectionChanged).size(),
                handler.connectionsOf(collection.collectionChanged).size(),
                handler.connectionsOf(collection.signalTransformationChanged).size()};
    }

    // The sets hold addresses of the inner GL views, the form in which a visualiser reports where
    // it is shown.
    static std::set<GlView*> viewsOf(GUI::View& a) { return {&a.glView()}; }
    static std::set<GlView*> viewsOf(GUI::View& a, GUI::View& b) { return {&a.glView(), &b.glView()}; }
};

// One row of the acceptance table: the view's name, the flag given to both the collection and the
// set, and the expected answer.
struct ViewRuleCase
{
    const char* view;
    bool is2d;
    bool shown;
};

// A 3-D collection belongs in the volume and the ordinary slice, a 2-D one in the flat slice, and
// neither in the plain view. Collections and sets follow the same table.
TEST_F(CollectionDisplayTest, BothHandlersAcceptViewsByTheTwoDimensionalFlag)
{
    const std::vector<ViewRuleCase> cases = {
        {"volume", false, true},     {"volume", true, false},     {"slice", false, true}, {"slice", true, false},
        {"flat slice", true, true},  {"flat slice", false, false}, {"plain", false, false}, {"plain", true, false},
    };
    // The names tie the rows to the fixture's views. A name missing from this map makes at() throw
    // instead of testing the wrong view.
    const std::map<std::string, GUI::View*> views = {
        {"volume", &volume}, {"slice", &slice}, {"flat slice", &flatSlice}, {"plain", &plain}};
    for (const ViewRuleCase& c : cases)
    {
        GenericASC collection(c.is2d);
        ASCSet set(c.is2d);
        const GUI::View& view = *views.at(c.view);
        EXPECT_EQ(collectionHandler().canBeShownInView(&collection, view), c.shown) << c.view << " 2-D " << c.is2d;
        EXPECT_EQ(setHandler().canBeShownInView(&set, view), c.shown) << c.view << " 2-D " << c.is2d;
        // Each handler refuses the other's data.
        EXPECT_FALSE(collectionHandler().canBeShownInView(&set, view));
        EXPECT_FALSE(setHandler().canBeShownInView(&collection, view));
    }
    Mesh mesh("not a collection");
    EXPECT_FALSE(collectionHandler().handlesType(&mesh));
    // A null pointer is answered with false rather than followed, both here and in the view check
    // below.
    EXPECT_FALSE(collectionHandler().handlesType(nullptr));
    EXPECT_FALSE(setHandler().handlesType(nullptr));
    EXPECT_FALSE(collectionHandler().canBeShownInView(nullptr, volume));
    EXPECT_EQ(host.handlerFor(&mesh), nullptr);
}

TEST_F(CollectionDisplayTest, TheFirstShowBuildsEveryStructureInIndexOrderAndALaterShowConnectsNothingNew)
{
    GenericASC collection;
    for (const char* identifier : {"A", "B", "C"})
        addStructure(collection, identifier);
    RecordingHandler handler;

    handler.show(&collection, volume);
    // The structures are added one by one without a restyle after each; a single restyle at the
    // end covers them all.
    EXPECT_EQ(RecordingVisualiser::log(), (Log{"built for GenericASC", "add A", "add B", "add C", "restyle"}));
    EXPECT_EQ(connections(handler, collection), (std::vector<std::size_t>{1, 1, 1, 1, 1}));
    ASCVisualiser* visualiser = handler.visualiser(&collection);
    ASSERT_NE(visualiser, nullptr);
    EXPECT_EQ(visualiser->structureVisualisers().size(), 3u);

    RecordingVisualiser::log().clear();
    // The second view joins the visualiser that exists already. Nothing is built or added again,
    // and the signal connections stay at one each, since a second set would double the restyles.
    handler.show(&collection, slice);
    EXPECT_EQ(RecordingVisualiser::log(), (Log{"restyle"}));
    EXPECT_EQ(connections(handler, collection), (std::vector<std::size_t>{1, 1, 1, 1, 1}));
    EXPECT_EQ(handler.visualiser(&collection), visualiser);
    EXPECT_EQ(visualiser->views(), viewsOf(volume, slice));

    // Every signal the handler follows restyles the whole collection once.
    RecordingVisualiser::log().clear();
    collection.components().getOrCreate<ASCDisplayOptions>().showPlanes.setValue(true);
    collection.setFocus(1);
    collection.collectionChanged.emitSignal();
    collection.setMatrix(Eigen::Matrix4d::Identity() * 2);
    // Four triggers, namely an option, the focus, the change signal and the matrix, give four
    // entries. The round brackets matter: they ask for four copies of the text.
    EXPECT_EQ(RecordingVisualiser::log(), (Log(4, "restyle")));
}

// The plain view does not accept the collection and must not enter the set of views, but the call
// is not without effect: objects are offered again to the views already in the set.
TEST_F(CollectionDisplayTest, AShowInAViewOfTheWrongKindStillOffersEveryObjectAndRestyles)
{
    GenericASC collection;
    collection.keypoints()["origin"] = Eigen::Vector3d::Zero();
    RecordingHandler handler;
    handler.show(&collection, volume);
    // The visualiser owns the point, and this bare pointer stays usable while the visualiser
    // exists.
    GlObject* point = handler.visualiser(&collection)->ownVisualiser().keypoints().objects().at("origin").get();
    // Taken out behind the visualiser's back, so that its return can come from the next show
    // alone.
    volume.glView().removeObject(point);

    RecordingVisualiser::log().clear();
    handler.show(&collection, plain);
    EXPECT_EQ(handler.visualiser(&collection)->views(), viewsOf(volume));
    EXPECT_TRUE(volume.glView().contains(point)) << "offered again to the views of the set";
    EXPECT_TRUE(plain.glView().objects().empty());
    EXPECT_EQ(RecordingVisualiser::log(), (Log{"restyle"}));

    Mesh mesh("not a collection");
    handler.show(&mesh, volume);
    EXPECT_EQ(handler.visualiser(&mesh), nullptr);
}

TEST_F(CollectionDisplayTest, ARestyleForDataWithoutVisualiserIsLoggedAndChangesNothing)
{
    GenericASC collection;
    collection.keypoints()["origin"] = Eigen::Vector3d::Zero();
    RecordingHandler handler;
    handler.show(&collection, volume);
    // The collection itself lives on. This drops the visualiser but leaves the signal connections,
    // so the next emission reaches a handler that has nothing to restyle.
    handler.onDataDeleted(&collection);
    EXPECT_EQ(handler.visualiser(&collection), nullptr);
    EXPECT_TRUE(volume.glView().objects().empty());

    RecordingVisualiser::log().clear();
    ScopedLogCapture capture;
    collection.collectionChanged.emitSignal();
    // The full name is needed because plain Log means the list of recorded calls in this scope.
    const std::vector<Revududu::Log::Message> messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, 4);
    EXPECT_EQ(messages[0].category, "RivizedPlugin.ASCDataDisplayHandler");
    EXPECT_EQ(messages[0].text, "Missing ASCVisualiser object in update");
    EXPECT_TRUE(RecordingVisualiser::log().empty());
    EXPECT_TRUE(volume.glView().objects().empty());

    // Forgetting data twice, or data never shown, does nothing.
    handler.onDataDeleted(&collection);
    handler.hide(&collection, volume);
    handler.onViewDeleted(volume);
}

// Hiding empties the set of views but keeps the visualiser and its objects. Option changes
// therefore still reach the hidden mesh, and a later show brings back the same objects without
// rebuilding them.
TEST_F(CollectionDisplayTest, AHiddenCollectionKeepsItsVisualiserAndIsStillRestyled)
{
    GenericASC collection;
    addStructure(collection, "Revududu.Liver").meshes().set("surface", triangle("surface"));
    volume.showData(&collection);
    ASCVisualiser* visualiser = collectionHandler().visualiser(&collection);
    ASSERT_NE(visualiser, nullptr);
    // The cast to a reference throws if the visualiser is of another type, which ends the test
    // before a wrong object is used.
    const auto& shown = dynamic_cast<AnatomicalStructureVisualiser&>(*visualiser->structureVisualisers().begin()->second);
    const GlMesh& surface = *shown.meshes().objects().at("surface");
    ASSERT_TRUE(volume.glView().contains(&surface));

    slice.hideData(&collection);
    EXPECT_EQ(visualiser->views(), viewsOf(volume)) << "hiding where it is not shown changes nothing";
    volume.hideData(&collection);
    EXPECT_TRUE(volume.glView().objects().empty());
    EXPECT_TRUE(visualiser->views().empty());
    EXPECT_EQ(collectionHandler().visualiser(&collection), visualiser);

    // The surface is in no view at this point, yet its alpha must follow the option, or it would
    // come back with the old look.
    collection.components().getOrCreate<ASCDisplayOptions>().meshAlpha.setValue(0.5);
    EXPECT_DOUBLE_EQ(surface.alpha(), 0.5);

    volume.showData(&collection);
    EXPECT_EQ(collectionHandler().visualiser(&collection), visualiser);
    EXPECT_TRUE(volume.glView().contains(&surface));
}

// Two collections share each view, so the handler has to go through all its visualisers and not
// stop at the first that used the deleted view.
TEST_F(CollectionDisplayTest, ADeletedViewLosesTheObjectsOfEveryCollectionShownInIt)
{
    GenericASC first;
    GenericASC second;
    first.keypoints()["a"] = Eigen::Vector3d::Zero();
    second.keypoints()["b"] = Eigen::Vector3d::Ones();
    for (GenericASC* collection : {&first, &second})
    {
        volume.showData(collection);
        slice.showData(collection);
    }
    ASSERT_EQ(volume.glView().objects().size(), 2u);

    // Called directly while the view still exists, which makes it possible to look inside it
    // afterwards. The slice must keep both its objects.
    collectionHandler().onViewDeleted(volume);
    EXPECT_TRUE(volume.glView().objects().empty());
    EXPECT_EQ(slice.glView().objects().size(), 2u);

    {
        GUI::View dying(host, std::make_unique<GlVolumeView>());
        // This view is really destroyed at the end of the block. The visualisers refer to views by
        // address, so an address left in their sets would point to a dead object.
        dying.showData(&first);
        dying.showData(&second);
        ASSERT_EQ(dying.glView().objects().size(), 2u);
    }
    for (GenericASC* collection : {&first, &second})
        EXPECT_EQ(collectionHandler().visualiser(collection)->views(), viewsOf(slice)) << "no view is left dangling";
}

// Forgetting the data does not undo the connections of the first show. The next show builds a new
// visualiser and connects once more, so the handler then holds two connections on each signal.
TEST_F(CollectionDisplayTest, AfterTheDataIsForgottenAShowStartsAgainWithNewConnections)
{
    GenericASC collection;
    addStructure(collection, "A");
    RecordingHandler handler;
    handler.show(&collection, volume);
    handler.onDataDeleted(&collection);

    RecordingVisualiser::log().clear();
    handler.show(&collection, volume);
    EXPECT_EQ(RecordingVisualiser::log(), (Log{"built for GenericASC", "add A", "restyle", "restyle"}))
        << "the first connections still restyle, through the new visualiser";
    EXPECT_EQ(connections(handler, collection), (std::vector<std::size_t>{2, 2, 2, 2, 2}));
}

// Covers the three places where a collection can leave something: its own mesh, a structure's mesh
// and an image shown in a slice. Deleting the collection has to clear all of them from both views.
TEST_F(CollectionDisplayTest, ADeletedCollectionLeavesNothingInAnyView)
{
    auto collection = std::make_unique<GenericASC>();
    collection->meshes().set("table", triangle("table"));
    AnatomicalStructure& structure = addStructure(*collection, "Revududu.Liver");
    structure.meshes().set("surface", triangle("surface"));
    auto images = std::make_unique<SharedImageSet>();
    images->add(std::make_shared<SharedImage>(
        ImageDescriptorWorld(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 2)), Eigen::Matrix4d::Identity())));
    structure.images().set("ct", std::move(images));
    // Set before the first show, so that the image is already in the slice when the collection is
    // deleted and its removal can be seen.
    collection->components().getOrCreate<ASCDisplayOptions>().showImages.setValue(ASCDisplayOptions::ImageDisplayMode::All);

    for (GUI::View* view : {&volume, &slice})
        view->showData(collection.get());
    ASSERT_FALSE(volume.glView().objects().empty());
    ASSERT_FALSE(slice.glView().objects().empty());
    ASSERT_EQ(sliceOf(slice).slice().data().size(), 1u);

    // Keeps the address for the lookup below. After the reset it refers to no object, so it may
    // serve as a key but must not be followed.
    const Data* deleted = collection.get();
    collection.reset();
    EXPECT_EQ(collectionHandler().visualiser(deleted), nullptr);
    EXPECT_TRUE(volume.glView().objects().empty());
    EXPECT_TRUE(slice.glView().objects().empty());
    EXPECT_TRUE(sliceOf(slice).slice().data().empty());
}

// Here the handler goes first while view and collection live on. It has to take its objects out of
// the view, as nothing else will do so later.
TEST_F(CollectionDisplayTest, DestroyingTheHandlerLeavesItsViewsClean)
{
    GenericASC collection;
    collection.keypoints()["origin"] = Eigen::Vector3d::Zero();
    auto handler = std::make_unique<RecordingHandler>();
    handler->show(&collection, volume);
    ASSERT_EQ(volume.glView().objects().size(), 1u);
    handler.reset();
    EXPECT_TRUE(volume.glView().objects().empty());
    // The handler is gone, so this emission must not reach it any more; a connection left in place
    // would call into a destroyed object.
    collection.collectionChanged.emitSignal();
}
}    // namespace
