/*
 * Drives the context menu of a key-value store table and checks both the entries it offers and
 * what they do. A test puts entries into a store of the fixture's collection, calls table<T>() to
 * show that store through a fresh model in the one shared view, and opens the menu on a row or
 * below the rows. Candidates for adding and replacing come from the window's annotation model, or
 * from its data model for images, so they must be there before the menu is opened. Effects are
 * read back from the stores, the two window models, the display's centre requests and the captured
 * log.
 */
#include "editor/ui/KeyValueStoreTableModel.h"
#include "editor/ui/StoreTableKind.h"
#include "model/GenericASC.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/display/GlMesh.h"
#include "platform/display/GlPoint.h"
#include "platform/display/GlPointCloud.h"
#include "platform/display/GlSpline.h"
#include "platform/display/Interactive.h"
#include "platform/display/Manipulator.h"
#include "platform/image/SharedImageSet.h"
#include "platform/ui/DisplayWidgetMulti.h"
#include "platform/ui/ExpandableGroupBox.h"
#include "platform/ui/PropertiesWidget.h"
#include "platform/ui/MainWindowBase.h"
#include "tests/editor/ContextMenuTestSupport.h"
#include "tests/plugin/PluginTestData.h"
#include "tests/processing/LabelMapTestData.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>
#include <QTableView>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Revududu;
using namespace Revududu::internal;
using namespace Revududu::Testing;

namespace
{
// The centre of the bounds tells the meshes apart: a copy of meshAt(5) is recognised by its centre
// (5, 0, 0).
std::unique_ptr<Mesh> meshAt(double x)
{
    return cube(Eigen::Vector3d(x, 0, 0), 1);
}

/// A store table of one collection held by the application's data model, with the menu wired
/// as the editor wires it.
class StoreTableMenuTest : public testing::Test
{
protected:
    // Puts a new model of the collection's store for T into the view and returns it. Earlier
    // models stay in `models` until the fixture ends, so references from previous calls remain
    // valid, but the view no longer shows them.
    template <class T>
    KeyValueStoreTableModel<T>& table()
    {
        auto model = std::make_unique<KeyValueStoreTableModel<T>>(&display, &StoreTableKind<T>::store(collection),
                                                                  &collection, nullptr);
        KeyValueStoreTableModel<T>& shown = *model;
        view.setModel(&shown);
        // A test may call table() several times on the same view. Without dropping the previous
        // connection, one right-click would also ask the earlier models for a menu.
        QObject::disconnect(&view, &QWidget::customContextMenuRequested, nullptr, nullptr);
        // The model is the connection's context object, so the connection ends with the model and
        // the captured reference is not used after it.
        QObject::connect(&view, &QWidget::customContextMenuRequested, &shown, [this, &shown](const QPoint& point) {
            shown.customMenuRequested(point, &view, &window.dataModel(), &window.annotationModel());
        });
        models.push_back(std::move(model));
        return shown;
    }

    /// An annotation of the collection showing a GL object named `name`.
    template <class Gl>
    Gl& annotate(std::unique_ptr<Gl> gl, const std::string& name, Data* anchor = nullptr)
    {
        gl->setName(name);
        // The reference is taken before release() empties the pointer below; the object itself
        // lives on in the annotation.
        Gl& added = *gl;
        window.annotationModel().add(std::make_unique<Interactive<Gl, Manipulator>>(gl.release(), nullptr, true),
                                     anchor ? anchor : &collection, -1);
        return added;
    }

    // A menu that never opened gives "no menu", which keeps it distinct from a menu that opened
    // without entries and gives an empty list.
    QStringList menuAt(const QPoint& point)
    {
        QMenu* menu = openContextMenu(view, point);
        return menu ? menuTexts(*menu) : QStringList{"no menu"};
    }

    // Declared before the collection, which is a reference to an element of this window's data
    // model and is valid only as long as the window is.
    MainWindowBase window;
    // Handed to the models, which send it their "Go To" requests; the tests read those back with
    // centerRequests().
    DisplayWidgetMulti display;
    GenericASC& collection = dynamic_cast<GenericASC&>(*window.dataModel().add(std::make_unique<GenericASC>()));
    QTableView view;
    // Owns the models, since QTableView does not take ownership of the model it shows.
    std::vector<std::unique_ptr<QAbstractItemModel>> models;

    void SetUp() override
    {
        // With this policy Qt emits customContextMenuRequested, to which table() connects, instead
        // of calling the view's own context menu handler.
        view.setContextMenuPolicy(Qt::CustomContextMenu);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.resize(600, 400);
        // The view is shown so that its rows are laid out and the tests can aim at points on and
        // below them.
        view.show();
    }
    // Runs before the members are destroyed, so the view lets go of its model while that model
    // still exists.
    void TearDown() override { view.setModel(nullptr); }
};

// Goes through the kinds of store one after the other. The lists differ by what the kind supports
// and by which candidates exist at the moment the menu is opened.
TEST_F(StoreTableMenuTest, EachKindOffersItsEntriesOnARowAndBelowTheRows)
{
    // Candidates: only GL objects of the table's kind attached to the collection (or its
    // structures), in the annotation model's order.
    Mesh& shown = *static_cast<Mesh*>(window.dataModel().add(meshAt(9)));
    annotate(std::make_unique<GlMesh>(&shown), "first");
    annotate(std::make_unique<GlPoint>(), "point");
    annotate(std::make_unique<GlMesh>(&shown), "second");
    // Anchored to the mesh instead of the collection, so it is no candidate. Of the four
    // annotations the point has the wrong kind for a mesh table, which leaves [first, second].
    annotate(std::make_unique<GlMesh>(&shown), "elsewhere", &shown);

    collection.meshes()["m"] = meshAt(0);
    table<std::unique_ptr<Mesh>>();
    EXPECT_EQ(menuAt(rowPoint(view, 0)),
              (QStringList{"Remove", "Inspect Properties", "Go To", "Show in Annotations", "Clone to Annotations",
                           "Replace Value from Annotations [first, second]", "Add from Annotations [first, second]"}));
    // Below the rows there is no entry to remove, inspect or replace, so only adding remains.
    EXPECT_EQ(menuAt(belowRows(view)), QStringList{"Add from Annotations [first, second]"});

    // A keypoint has no "Show in Annotations", only the clone, and its one candidate is the GL
    // point from above.
    collection.keypoints()["k"] = Eigen::Vector3d(1, 2, 3);
    table<Eigen::Vector3d>();
    EXPECT_EQ(menuAt(rowPoint(view, 0)),
              (QStringList{"Remove", "Inspect Properties", "Go To", "Clone to Annotations",
                           "Replace Value from Annotations [point]", "Add from Annotations [point]"}));

    // No spline is annotated yet, so the replace and add entries are left out instead of appearing
    // with an empty list.
    collection.splines()["s"] = std::make_unique<Spline>(std::vector<Eigen::Vector3d>{{0, 0, 0}, {1, 0, 0}});
    table<std::unique_ptr<Spline>>();
    EXPECT_EQ(menuAt(rowPoint(view, 0)), (QStringList{"Remove", "Inspect Properties", "Go To", "Clone to Annotations"}));

    // Planes offer neither "Go To" nor an exchange with annotations or data, so below the rows the
    // menu opens empty.
    collection.planes()["p"] = Eigen::Vector4d(0, 0, 1, 2);
    table<Eigen::Vector4d>();
    EXPECT_EQ(menuAt(rowPoint(view, 0)), (QStringList{"Remove", "Inspect Properties"}));
    EXPECT_EQ(menuAt(belowRows(view)), QStringList{});

    table<std::unique_ptr<SharedImageSet>>();
    EXPECT_EQ(menuAt(belowRows(view)), QStringList{}) << "no image set in the data model";
    // Image sets are exchanged with the data model, not with annotations. The mesh between the two
    // sets is skipped, and the sets keep the order in which they were added: [ct, mr].
    window.dataModel().add(imageSetOf(PixelType::Float, Modality::CT), "ct");
    window.dataModel().add(std::make_unique<Mesh>(), "not an image");
    window.dataModel().add(imageSetOf(PixelType::Float, Modality::MRI), "mr");
    collection.images()["i"] = imageSetOf(PixelType::Float, Modality::CT);
    table<std::unique_ptr<SharedImageSet>>();
    EXPECT_EQ(menuAt(rowPoint(view, 0)),
              (QStringList{"Remove", "Inspect Properties", "Go To", "Clone to Data", "Replace Value from Data [ct, mr]",
                           "Add from Data [ct, mr]"}));

    // The data model now holds meshes and image sets but no graph, so there is still nothing to
    // add.
    table<std::unique_ptr<Graph>>();
    EXPECT_EQ(menuAt(belowRows(view)), QStringList{}) << "graphs list only graphs";
}

TEST_F(StoreTableMenuTest, RemoveTakesTheSelectedRowsElseTheClickedOne)
{
    for (const char* key : {"a", "b", "c", "d"})
        collection.meshes()[key] = meshAt(0);
    auto& model = table<std::unique_ptr<Mesh>>();
    // Rows 0 and 2 are "a" and "c".
    view.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // The right-click lands on row 3, "d", outside the selection. The selection wins: "a" and "c"
    // go, "b" and "d" stay.
    choose(*openContextMenu(view, rowPoint(view, 3)), {"Remove"});
    EXPECT_FALSE(collection.meshes().has("a"));
    EXPECT_FALSE(collection.meshes().has("c"));
    EXPECT_TRUE(collection.meshes().has("d")) << "the clicked row was not selected";
    EXPECT_EQ(model.rowCount(), 2);

    view.clearSelection();
    // With nothing selected the clicked row counts. Only "b" and "d" are left, so row 1 is "d" and
    // "b" survives.
    choose(*openContextMenu(view, rowPoint(view, 1)), {"Remove"});
    EXPECT_EQ(collection.meshes().size(), 1u);
    EXPECT_TRUE(collection.meshes().has("b"));
}

TEST_F(StoreTableMenuTest, AddingAndReplacingFromAnnotationsCopiesTheirValues)
{
    collection.meshes()["m"] = meshAt(0);
    Mesh& source = *static_cast<Mesh*>(window.dataModel().add(meshAt(5)));
    annotate(std::make_unique<GlMesh>(&source), "m");
    // An annotation without a name is still a candidate.
    annotate(std::make_unique<GlMesh>(&source), "");
    table<std::unique_ptr<Mesh>>();
    // Records the order and the kind of the store's signals, which tells a replaced value from a
    // new entry.
    std::vector<std::string> events;
    SignalReceiver receiver;
    collection.meshes().entryAdded.connect(&receiver, [&](const std::string& key, auto&) { events.push_back("added " + key); });
    collection.meshes().entryModified.connect(&receiver, [&](const std::string& key, auto&, auto&) {
        events.push_back("modified " + key);
    });

    // An existing name replaces; the empty name makes an empty key.
    QMenu* menu = openContextMenu(view, belowRows(view));
    // Below the rows the first action is the "Add from Annotations" sub-menu. Its items are taken
    // by position, 0 for "m" and 1 for the unnamed one, because the latter has no text to choose
    // it by.
    menu->actions()[0]->menu()->actions()[0]->trigger();
    menu->actions()[0]->menu()->actions()[1]->trigger();
    EXPECT_EQ(events, (std::vector<std::string>{"modified m", "added "}));
    ASSERT_EQ(collection.meshes().size(), 2u);
    Mesh& copied = *collection.meshes()["m"].value();
    // The store holds a mesh of its own, and its centre moved from (0, 0, 0) to (5, 0, 0), so the
    // value came from the source.
    EXPECT_NE(&copied, &source);
    EXPECT_EQ(copied.bounds().center(), Eigen::Vector3d(5, 0, 0));

    // A keypoint takes the first point; one with a NaN is refused before the key is touched.
    auto line = std::make_unique<GlPoint>();
    line->setPoints({{1, 2, 3}, {4, 5, 6}});
    annotate(std::move(line), "tip");
    auto broken = std::make_unique<GlPoint>();
    // A single NaN coordinate is enough to make the point invalid.
    broken->setPoint(Eigen::Vector3d(std::nan(""), 0, 0));
    annotate(std::move(broken), "broken");
    auto& keypoints = table<Eigen::Vector3d>();
    choose(*openContextMenu(view, belowRows(view)), {"Add from Annotations", "tip"});
    EXPECT_EQ(collection.keypoints()["tip"].value(), Eigen::Vector3d(1, 2, 3));
    // Capturing starts after "tip" was added, so the log holds only what the two refused attempts
    // below write.
    ScopedLogCapture log;
    int resets = 0;
    QObject::connect(&keypoints, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Row 0 is "tip", the only keypoint. The refused replacement must leave its value as it was.
    choose(*openContextMenu(view, rowPoint(view, 0)), {"Replace Value from Annotations", "broken"});
    EXPECT_EQ(collection.keypoints()["tip"].value(), Eigen::Vector3d(1, 2, 3));
    choose(*openContextMenu(view, belowRows(view)), {"Add from Annotations", "broken"});
    EXPECT_FALSE(collection.keypoints().has("broken"));
    // The two refused attempts reset the model twice, although neither of them changed the store.
    EXPECT_EQ(resets, 2);
    // One message for the refused replacement and one for the refused addition.
    ASSERT_EQ(log.messages().size(), 2u);
    EXPECT_EQ(log.messages()[0].text, "Attempted to insert invalid entry (nullptr/NaN) into KeyValueStore!");
    EXPECT_EQ(log.messages()[0].category, "RivizedPlugin.KeyValueStore");
}

// The menu's items are built from the annotations present when it opens, so an item can outlive
// its annotation and must cope with that when it is triggered.
TEST_F(StoreTableMenuTest, AnItemWhoseAnnotationWentDoesNothing)
{
    Mesh& source = *static_cast<Mesh*>(window.dataModel().add(meshAt(5)));
    annotate(std::make_unique<GlMesh>(&source), "gone");
    table<std::unique_ptr<Mesh>>();
    QMenu* menu = openContextMenu(view, belowRows(view));
    // Done while the menu is still open: the item "gone" is there, but its annotation and the mesh
    // are not.
    window.dataModel().remove(&source);
    EXPECT_TRUE(window.annotationModel().annotations().empty()) << "the annotation went with its mesh";
    choose(*menu, {"Add from Annotations", "gone"});
    EXPECT_EQ(collection.meshes().size(), 0u);
}

TEST_F(StoreTableMenuTest, CloningAndShowingInAnnotations)
{
    collection.meshes()["liver"] = meshAt(3);
    table<std::unique_ptr<Mesh>>();
    // Elements are counted relative to this value, since the data model already holds the
    // collection itself.
    const std::size_t elementsBefore = window.dataModel().getAll().size();
    choose(*openContextMenu(view, rowPoint(view, 0)), {"Clone to Annotations"});
    const DataList elements = window.dataModel().getAll();
    ASSERT_EQ(elements.size(), elementsBefore + 1);
    auto* copy = dynamic_cast<Mesh*>(elements[elements.size() - 1]);
    ASSERT_NE(copy, nullptr);
    // The copy in the data model stays unnamed; the key becomes the name of the GL object that
    // draws it.
    EXPECT_EQ(copy->name(), "");
    EXPECT_NE(copy, collection.meshes()["liver"].value().get());
    auto annotations = window.annotationModel().getAnnotations(&collection, false);
    ASSERT_EQ(annotations.size(), 1u);
    auto* gl = dynamic_cast<GlMesh*>(annotations[0]->glObject());
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(gl->name(), "liver");
    // The annotation draws the data model's copy, not the stored mesh, so removing the entry would
    // not take the mesh away from it.
    EXPECT_EQ(gl->mesh(), copy);
    EXPECT_EQ(collection.meshes().size(), 1u);

    // "Show in Annotations" draws the stored cloud itself; the annotation goes with the entry.
    auto cloud = std::make_unique<PointCloud>();
    // Kept for comparing identity, because the unique_ptr is empty after the move into the store.
    PointCloud* stored = cloud.get();
    collection.pointClouds()["cloud"] = std::move(cloud);
    table<std::unique_ptr<PointCloud>>();
    choose(*openContextMenu(view, rowPoint(view, 0)), {"Show in Annotations"});
    // Showing adds no element to the data model: the count still includes only the mesh cloned
    // above.
    EXPECT_EQ(window.dataModel().getAll().size(), elementsBefore + 1);
    annotations = window.annotationModel().getAnnotations(&collection, false);
    // The clone of "liver" comes first, the shown cloud second.
    ASSERT_EQ(annotations.size(), 2u);
    EXPECT_EQ(dynamic_cast<GlPointCloud&>(*annotations[1]->glObject()).pointCloud(), stored);
    // The annotation draws an object that the entry owns, so both must go together. Of the two
    // annotations the mesh clone's remains.
    choose(*openContextMenu(view, rowPoint(view, 0)), {"Remove"});
    EXPECT_EQ(window.annotationModel().getAnnotations(&collection, false).size(), 1u);

    // A spline's clone shows a copy of the spline, from which a value comes back.
    collection.splines()["s"] = std::make_unique<Spline>(std::vector<Eigen::Vector3d>{{0, 0, 0}, {2, 0, 0}});
    table<std::unique_ptr<Spline>>();
    choose(*openContextMenu(view, rowPoint(view, 0)), {"Clone to Annotations"});
    choose(*openContextMenu(view, belowRows(view)), {"Add from Annotations", "s"});
    // The clone was named "s" after its key, so adding it back replaces that entry instead of
    // creating a second one.
    EXPECT_EQ(collection.splines().size(), 1u);
    EXPECT_EQ(collection.splines()["s"].value()->getPoints().back(), Eigen::Vector3d(2, 0, 0));
}

// The display only records the requests here, in the order they were made: first the image set,
// then the mesh.
TEST_F(StoreTableMenuTest, GoToCentresOnTheStoredObject)
{
    auto images = std::make_unique<SharedImageSet>(*referenceGrid(4));
    // Read before the move into the store, after which `images` is empty.
    const Eigen::Vector3d imageCentre = images->bounds().center();
    collection.images()["ct"] = std::move(images);
    collection.meshes()["m"] = meshAt(7);
    table<std::unique_ptr<SharedImageSet>>();
    choose(*openContextMenu(view, rowPoint(view, 0)), {"Go To"});
    table<std::unique_ptr<Mesh>>();
    choose(*openContextMenu(view, rowPoint(view, 0)), {"Go To"});
    ASSERT_EQ(display.centerRequests().size(), 2u);
    EXPECT_EQ(display.centerRequests()[0].center, imageCentre);
    EXPECT_EQ(display.centerRequests()[1].center, Eigen::Vector3d(7, 0, 0));
}

TEST_F(StoreTableMenuTest, ImagesGoToTheDataModelAndComeBackAsCopies)
{
    collection.images()["ct"] = imageSetOf(PixelType::Float, Modality::CT);
    // The pointer only observes; the data model owns the set, and the last check relies on it
    // staying there.
    auto* mr = static_cast<SharedImageSet*>(window.dataModel().add(imageSetOf(PixelType::Float, Modality::MRI), "mr"));
    table<std::unique_ptr<SharedImageSet>>();

    choose(*openContextMenu(view, rowPoint(view, 0)), {"Clone to Data"});
    const auto sets = window.dataModel().getAll().getAll<SharedImageSet>();
    ASSERT_EQ(sets.size(), 2u);
    // The clone is appended after "mr" and is named after its key, "ct".
    EXPECT_EQ(sets[1]->name(), "ct");
    EXPECT_NE(sets[1], collection.images()["ct"].value().get());

    choose(*openContextMenu(view, rowPoint(view, 0)), {"Replace Value from Data", "mr"});
    // The modality shows what happened: the entry keeps its key "ct" but now holds an MRI set, and
    // the set is a copy of the candidate.
    EXPECT_EQ(collection.images()["ct"].value()->modality(), Modality::MRI);
    EXPECT_NE(collection.images()["ct"].value().get(), mr);
    // Added below the rows, the copy takes its key from the candidate's name.
    choose(*openContextMenu(view, belowRows(view)), {"Add from Data", "mr"});
    EXPECT_TRUE(collection.images().has("mr"));
    EXPECT_TRUE(window.dataModel().contains(mr)) << "the candidate stays with the data model";
}

// The model has one box for all its entries, so a second inspection must move it from "k1" to "k2"
// and leave later edits without effect on "k1".
TEST_F(StoreTableMenuTest, InspectingTwiceRebindsTheOneBoxNextToTheMenu)
{
    collection.keypoints()["k1"] = Eigen::Vector3d(1, 0, 0);
    collection.keypoints()["k2"] = Eigen::Vector3d(2, 0, 0);
    for (const char* key : {"k1", "k2"})
        collection.keypoints()[key].modify([](Properties& attributes) { attributes.setParam("label", std::string("-")); });
    auto& model = table<Eigen::Vector3d>();
    choose(*openContextMenu(view, rowPoint(view, 0)), {"Inspect Properties"});
    QMenu* menu = openContextMenu(view, rowPoint(view, 1));
    choose(*menu, {"Inspect Properties"});

    ExpandableGroupBox& box = model.propertiesBox();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.title(), "Inspect Properties of \"k2\"");
    // The box opens at half the menu's width and 10 pixels below its top. A menu at (100, 200)
    // that is 80 wide puts it at (140, 210).
    EXPECT_EQ(box.pos(), QPoint(menu->x() + menu->width() / 2, menu->y() + 10));
    EXPECT_EQ(model.inspectedKey(), "k2");
    auto* line = qobject_cast<QLineEdit*>(model.propertiesWidget().editor("label"));
    ASSERT_NE(line, nullptr);
    // Selecting everything first makes the typed text replace the old "-" instead of extending it.
    line->selectAll();
    QTest::keyClicks(line, "second");
    QTest::keyClick(line, Qt::Key_Return);
    std::string label;
    collection.keypoints()["k2"].attributes().param("label", label);
    EXPECT_EQ(label, "second");
    // The variable still holds "second" here, so reading "-" proves that "k1" has its own,
    // unchanged label.
    collection.keypoints()["k1"].attributes().param("label", label);
    EXPECT_EQ(label, "-");

    // Inspecting a key that went meanwhile does nothing.
    menu = openContextMenu(view, rowPoint(view, 0));
    // The entry is taken while the menu for its row is open. The inspection must fail without
    // moving the box and without creating an empty "k1".
    collection.keypoints().take("k1");
    choose(*menu, {"Inspect Properties"});
    EXPECT_EQ(model.inspectedKey(), "k2");
    EXPECT_FALSE(collection.keypoints().has("k1"));
}
}    // namespace
