/*
 * Checks the order in which a store visualiser makes, shows, restyles and deletes the GL objects
 * of a store's entries. The create and update functions, the views and the GL meshes write their
 * steps into one shared log, which a test compares with the expected sequence after changing the
 * store. The visualiser follows the store's signals, so its work is done by the time an assignment
 * to the store returns. The views hold plain pointers while the visualiser owns the objects, which
 * is why the order of removal and deletion matters.
 */
#include "display/KeyValueStoreVisualiser.h"

#include "model/GenericAnatomicalStructure.h"
#include "platform/core/SignalBlocker.h"
#include "platform/data/DataComponentList.h"
#include "platform/data/Mesh.h"
#include "platform/display/GlMesh.h"
#include "platform/display/GlPoint.h"
#include "platform/display/GlVolumeView.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Revududu;

namespace
{
using Steps = std::vector<std::string>;

/// A volume view that logs what it is given and what it loses.
struct LoggingView : GlVolumeView
{
    LoggingView(Steps& log, std::string name)
        : log(log)
        , name(std::move(name))
    {
    }
    // The name is read at this moment, so the create functions have to name an object before they
    // return it. The call is passed on to the base, so that objects() and contains() give real
    // answers.
    void addObject(GlObject* object) override
    {
        log.push_back(name + " add " + object->name());
        GlVolumeView::addObject(object);
    }
    // Reads the name of the object, which therefore still has to be alive when it leaves a view.
    void removeObject(const GlObject* object) override
    {
        log.push_back(name + " remove " + object->name());
        GlVolumeView::removeObject(object);
    }
    Steps& log;
    std::string name;
};

/// The owner of the store visualisers: a structure shown in the views of its set.
struct Parent : KeyValueStoreVisualiserParent<AnatomicalStructure>
{
    // Handed out by reference, so a view that a test puts into the set after the visualiser was
    // made still receives the next object.
    std::set<GlView*>& views() override { return viewSet; }
    AnatomicalStructure& as() override { return structure; }
    DataComponentList& dataComponents() override { return components; }
    std::set<std::string> pseudoClasses() override { return classes; }
    void updateAll() override { ADD_FAILURE() << "a store visualiser never restyles its owner"; }

    std::set<GlView*> viewSet;
    GenericAnatomicalStructure structure{"L1"};
    DataComponentList components;
    std::set<std::string> classes{"!focus", "!selected"};
};

/// A GL mesh that logs its deletion under its name.
struct LoggingGlMesh : GlMesh
{
    LoggingGlMesh(Mesh* mesh, Steps& log)
        : GlMesh(mesh)
        , log(log)
    {
    }
    // The body runs before the base class is destroyed, so the name can still be read here.
    ~LoggingGlMesh() override { log.push_back("delete " + name()); }
    Steps& log;
};

using PointVisualiser = KeyValueStoreVisualiser<Eigen::Vector3d, GlPoint, AnatomicalStructure>;
using MeshVisualiser = KeyValueStoreVisualiser<std::unique_ptr<Mesh>, GlMesh, AnatomicalStructure>;

class KeyValueStoreVisualiserTest : public ::testing::Test
{
protected:
    // Both views are shown by default. Tests that spell out the steps of a single view reset the
    // set to one.
    KeyValueStoreVisualiserTest() { parent.viewSet = {&first, &second}; }

    /// Names each point after the key it was made for (the value's x), and logs it.
    PointVisualiser::CreateFunction createPoint = [this](const Eigen::Vector3d& point) {
        auto glPoint = std::make_unique<GlPoint>();
        // The create function is given the value but not its key, so x serves as an index into the
        // names: x = 2 gives "c". An index past the end throws from at().
        glPoint->setName(pointNames.at(int(point.x())));
        log.push_back("create " + glPoint->name());
        return glPoint;
    };
    PointVisualiser::UpdateFunction updatePoint = [this](const std::string& key, const Eigen::Vector3d& point,
                                                         GlPoint& glPoint, DataComponentList& components,
                                                         const std::set<std::string>& classes,
                                                         const AnatomicalStructure& structure, const Properties&) {
        log.push_back("update " + key);
        // Components and structure are compared by address, because the owner's own objects have
        // to arrive here. The classes are compared by value, since the owner returns them as a
        // copy.
        EXPECT_EQ(&components, &parent.components);
        EXPECT_EQ(classes, parent.classes);
        EXPECT_EQ(&structure, &parent.structure);
        // The create function leaves the position unset, so a point gets its place only through
        // this update.
        glPoint.setPoint(point);
    };

    MeshVisualiser::CreateFunction createMesh = [this](const Mesh& mesh) -> std::unique_ptr<GlMesh> {
        // The GL mesh wants a mutable pointer while the create function receives a const
        // reference. No ownership passes, as the unique_ptr stays in the store.
        auto glMesh = std::make_unique<LoggingGlMesh>(const_cast<Mesh*>(&mesh), log);
        glMesh->setName(mesh.name());
        log.push_back("create " + mesh.name());
        return glMesh;
    };
    MeshVisualiser::UpdateFunction updateMesh = [this](const std::string&, const Mesh& mesh, GlMesh& glMesh,
                                                       DataComponentList&, const std::set<std::string>&,
                                                       const AnatomicalStructure&, const Properties&) {
        // Logs both names because the GL name is fixed at creation: a GL mesh reused for another
        // mesh would show up as two different names.
        log.push_back("update " + glMesh.name() + " for " + mesh.name());
    };

    // The views and the GL meshes refer to this log, so it is declared before the views and
    // outlives them.
    Steps log;
    std::vector<std::string> pointNames{"a", "b", "c", "d"};
    LoggingView first{log, "first"};
    LoggingView second{log, "second"};
    Parent parent;
    // These references reach into the parent's structure, so they have to be declared after the
    // parent.
    KeyValueStore<Eigen::Vector3d>& keypoints = parent.structure.keypoints();
    KeyValueStore<std::unique_ptr<Mesh>>& meshes = parent.structure.meshes();
};
}    // namespace

TEST_F(KeyValueStoreVisualiserTest, MakesShowsAndStylesTheEntriesInKeyOrder)
{
    // Inserted as b, a, c to show that the steps follow the order of the keys and not the order of
    // insertion. The entries exist before the visualiser, so its constructor has to make all the
    // objects.
    keypoints["b"] = Eigen::Vector3d(1, 0, 0);
    keypoints["a"] = Eigen::Vector3d(0, 0, 0);
    keypoints["c"] = Eigen::Vector3d(2, 0, 0);
    PointVisualiser visualiser(keypoints, parent, createPoint, updatePoint);

    // A set of views is ordered by address.
    const auto shown = [this](const std::string& name) {
        Steps steps;
        for (GlView* view : parent.viewSet)
            steps.push_back(static_cast<LoggingView*>(view)->name + " add " + name);
        return steps;
    };
    // An entry is finished before the next one starts: create, one add for each view, then update.
    // With two views that makes 4 steps for an entry and 12 in all.
    Steps expected;
    for (const std::string name : {"a", "b", "c"})
    {
        expected.push_back("create " + name);
        for (const std::string& step : shown(name))
            expected.push_back(step);
        expected.push_back("update " + name);
    }
    EXPECT_EQ(log, expected);
    ASSERT_EQ(visualiser.objects().size(), 3u);
    EXPECT_EQ(first.objects().size(), 3u);
    EXPECT_EQ(second.objects().size(), 3u);
}

TEST_F(KeyValueStoreVisualiserTest, FollowsEntriesAddedAndRemovedOneObjectAtATime)
{
    parent.viewSet.clear();
    PointVisualiser visualiser(keypoints, parent, createPoint, updatePoint);
    EXPECT_TRUE(visualiser.objects().empty());
    EXPECT_TRUE(log.empty());

    parent.viewSet = {&first};
    // Assigning to a missing key counts as a single addition: one create with the assigned value,
    // with no extra update for a default value first.
    keypoints["a"] = Eigen::Vector3d(0, 0, 0);
    EXPECT_EQ(log, (Steps{"create a", "first add a", "update a"}));
    ASSERT_EQ(visualiser.objects().size(), 1u);
    EXPECT_EQ(visualiser.objects().at("a")->point(), Eigen::Vector3d(0, 0, 0));

    log.clear();
    keypoints.take("a");
    EXPECT_EQ(log, (Steps{"first remove a"}));
    EXPECT_TRUE(visualiser.objects().empty());
    EXPECT_TRUE(first.objects().empty());
}

TEST_F(KeyValueStoreVisualiserTest, AMovedKeypointKeepsItsObjectAndOnlyItIsRewritten)
{
    // The keys run from k100 to k199. All the points have x = 0 and so share the one name at index
    // 0, which is why the name list is cut down to "p".
    for (int i = 0; i < 100; ++i)
        keypoints["k" + std::to_string(100 + i)] = Eigen::Vector3d(0, 0, i);
    pointNames.assign(1, "p");
    PointVisualiser visualiser(keypoints, parent, createPoint, updatePoint);
    // Taken after construction, which has already styled every point, so that only later writes
    // show up as a difference.
    std::map<std::string, int> writesBefore;
    for (const auto& [key, object] : visualiser.objects())
        writesBefore[key] = object->writeCount();
    const GlPoint* moved = visualiser.objects().at("k150").get();
    log.clear();

    // Moves the point from z = 50 to z = -1. A changed value restyles the existing object, so no
    // create or view step may appear in the log.
    keypoints["k150"] = Eigen::Vector3d(0, 0, -1);

    EXPECT_EQ(log, (Steps{"update k150"}));
    EXPECT_EQ(visualiser.objects().at("k150").get(), moved);
    EXPECT_EQ(moved->point(), Eigen::Vector3d(0, 0, -1));
    for (const auto& [key, object] : visualiser.objects())
        EXPECT_EQ(object->writeCount(), writesBefore[key] + (key == "k150" ? 1 : 0)) << key;
}

TEST_F(KeyValueStoreVisualiserTest, AMeshReplacedLeavesTheViewsBeforeTheNewOneEntersAndIsDeletedLast)
{
    parent.viewSet = {&first};
    meshes.set("liver", std::make_unique<Mesh>("old"));
    MeshVisualiser visualiser(meshes, parent, createMesh, updateMesh);
    const GlMesh* before = visualiser.objects().at("liver").get();
    log.clear();

    // Changed in place: the same GL object, restyled.
    meshes["liver"].modify([] {}, false);
    EXPECT_EQ(log, (Steps{"update old for old"}));
    EXPECT_EQ(visualiser.objects().at("liver").get(), before);

    log.clear();
    meshes["liver"] = std::make_unique<Mesh>("new");
    // The old object leaves the view while it is still alive, since the view keeps a plain pointer
    // to it. It is deleted only after the new one has been shown and styled, so for a while both
    // exist.
    EXPECT_EQ(log, (Steps{"first remove old", "create new", "first add new", "update new for new", "delete old"}));
    EXPECT_EQ(first.objects(), (std::vector<GlObject*>{visualiser.objects().at("liver").get()}));
}

TEST_F(KeyValueStoreVisualiserTest, RestylesWithWhatItIsGivenAndSkipsKeysTheStoreLacks)
{
    keypoints["a"] = Eigen::Vector3d(0, 0, 0);
    keypoints["b"] = Eigen::Vector3d(1, 0, 0);
    keypoints["c"] = Eigen::Vector3d(2, 0, 0);
    // A restyle started from the store's removal notification, before the visualiser hears of
    // the removal: the store already lacks "b".
    SignalReceiver earlier;
    std::unique_ptr<PointVisualiser> visualiser;
    // Connected before the visualiser exists, so this slot runs ahead of the visualiser's own. It
    // captures the still empty pointer by reference and uses it only after it has been filled.
    keypoints.entryRemoved.connect(&earlier, [&](const std::string&, const Eigen::Vector3d&) {
        visualiser->updateAll(parent.components, parent.classes, parent.structure);
    });
    visualiser = std::make_unique<PointVisualiser>(keypoints, parent, createPoint, updatePoint);
    log.clear();

    visualiser->updateAll(parent.components, parent.classes, parent.structure);
    EXPECT_EQ(log, (Steps{"update a", "update b", "update c"}));

    log.clear();
    keypoints.take("b");
    // When the restyle runs, the visualiser still has an object for "b" but the store has no value
    // for it, so "b" is skipped. Only then does the visualiser hear of the removal. The first view
    // precedes the second because it is declared earlier and so has the lower address.
    EXPECT_EQ(log, (Steps{"update a", "update c", "first remove b", "second remove b"}));

    log.clear();
    // A key that was removed and a key that never existed are treated alike: nothing is called and
    // nothing is thrown.
    visualiser->update("b", parent.components, parent.classes, parent.structure);
    visualiser->update("zzz", parent.components, parent.classes, parent.structure);
    EXPECT_TRUE(log.empty());
}

TEST_F(KeyValueStoreVisualiserTest, WithoutAnUpdateFunctionObjectsAreShownButNeverStyled)
{
    keypoints["a"] = Eigen::Vector3d(0, 0, 0);
    // An empty update function is accepted and every restyle becomes a no-op, unlike an empty
    // create function, which throws as soon as an object is needed.
    PointVisualiser visualiser(keypoints, parent, createPoint, {});
    visualiser.updateAll(parent.components, parent.classes, parent.structure);
    visualiser.update("a", parent.components, parent.classes, parent.structure);
    EXPECT_EQ(log.front(), "create a");
    EXPECT_EQ(log.size(), 3u) << "made and shown in two views, nothing else";
}

TEST_F(KeyValueStoreVisualiserTest, AnEmptyCreateFunctionThrowsWhenAnObjectIsNeeded)
{
    {
        PointVisualiser visualiser(keypoints, parent, {}, updatePoint);
        // With an empty store the constructor had nothing to create and passed. The exception now
        // comes out of the assignment itself, because the visualiser reacts within it, and no
        // object is left registered.
        EXPECT_THROW(keypoints["a"] = Eigen::Vector3d(0, 0, 0), std::bad_function_call);
        EXPECT_TRUE(visualiser.objects().empty());
    }
    // The visualiser above is gone at the end of its scope, so this assignment calls no create
    // function. The next constructor finds an existing entry and throws at once.
    keypoints["b"] = Eigen::Vector3d(1, 0, 0);
    EXPECT_THROW(PointVisualiser(keypoints, parent, {}, updatePoint), std::bad_function_call);
}

TEST_F(KeyValueStoreVisualiserTest, EntriesOutOfStepWithTheObjectsAreMendedByKey)
{
    MeshVisualiser visualiser(meshes, parent, createMesh, updateMesh);
    {
        // An entry added while the store's additions were not heard.
        const SignalBlocker unheard(meshes.entryAdded);
        meshes.set("liver", std::make_unique<Mesh>("first"));
    }
    EXPECT_TRUE(visualiser.objects().empty());

    // The replacement path of a key without an object makes one, as for an added entry.
    meshes["liver"] = std::make_unique<Mesh>("second");
    ASSERT_EQ(visualiser.objects().size(), 1u);
    EXPECT_EQ(visualiser.objects().at("liver")->name(), "second");
    EXPECT_TRUE(first.contains(visualiser.objects().at("liver").get()));

    // An addition announced again for a key that has an object keeps that object.
    const GlMesh* kept = visualiser.objects().at("liver").get();
    log.clear();
    // Announces the entry by hand although nothing was added. A second object for the key would
    // leave the first one's pointer in the views, so the existing one is kept and just restyled.
    meshes.entryAdded.emitSignal("liver", meshes["liver"]);
    EXPECT_EQ(visualiser.objects().at("liver").get(), kept);
    EXPECT_EQ(log.back(), "update second for second");
}

TEST_F(KeyValueStoreVisualiserTest, DestructionTellsNoViewAndStopsFollowingTheStore)
{
    meshes.set("liver", std::make_unique<Mesh>("liver"));
    {
        // The destructor does not take its objects out of the views. The owner has to do that
        // first, or the views would be left with pointers to deleted meshes.
        MeshVisualiser visualiser(meshes, parent, createMesh, updateMesh);
        // As the owner does, before it destroys the visualiser.
        for (GlView* view : parent.viewSet)
            for (const auto& [key, object] : visualiser.objects())
                view->removeObject(object.get());
        log.clear();
    }
    EXPECT_EQ(log, (Steps{"delete liver"}));

    log.clear();
    // An addition and a removal after the destruction leave the log empty, so the store no longer
    // calls into the destroyed visualiser.
    meshes.set("spleen", std::make_unique<Mesh>("spleen"));
    meshes.take("liver");
    EXPECT_TRUE(log.empty());
}
