/*
 * Checks which stores a TableModelGroup's seven models show, who parents them, and the order in
 * which they are destroyed. Both tests walk the models through modelsOf, whose positions serve as
 * slot numbers. The lifetime test hooks recordDestruction onto the current models, then compares
 * the logged slots after a second init and again after the group goes out of scope.
 */
#include "editor/ui/TableModelGroup.h"

#include "model/GenericASC.h"
#include "platform/ui/DisplayWidgetMulti.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::internal;

namespace
{
// The order here defines the slot numbers, meshes 0 to graphs 6, that the expected destruction
// sequences are written in.
std::vector<QObject*> modelsOf(const TableModelGroup& group)
{
    return {group.meshes(), group.pointClouds(), group.keypoints(), group.splines(),
            group.images(), group.planes(),      group.graphs()};
}

/// Appends the slot number of each model to `order` when it is destroyed.
void recordDestruction(const std::vector<QObject*>& models, std::vector<int>& order)
{
    // The lambda holds `order` by reference, so the vector must outlive the models; `slot` is
    // copied because the loop variable is gone by then.
    for (std::size_t slot = 0; slot < models.size(); ++slot)
        QObject::connect(models[slot], &QObject::destroyed, [&order, slot] { order.push_back(int(slot)); });
}
}    // namespace

TEST(TableModelGroupTest, CollectionModelsShowTheCollectionsOwnStores)
{
    GenericASC collection;
    collection.keypoints()["tip"] = Eigen::Vector3d(1, 2, 3);
    DisplayWidgetMulti display;
    TableModelGroup group;
    group.init(collection, &display);

    EXPECT_EQ(group.meshes()->store(), &collection.meshes());
    EXPECT_EQ(group.pointClouds()->store(), &collection.pointClouds());
    EXPECT_EQ(group.keypoints()->store(), &collection.keypoints());
    EXPECT_EQ(group.splines()->store(), &collection.splines());
    EXPECT_EQ(group.images()->store(), &collection.images());
    EXPECT_EQ(group.planes()->store(), &collection.planes());
    EXPECT_EQ(group.graphs()->store(), &collection.graphs());
    EXPECT_EQ(group.keypoints()->rowCount(), 1);
    for (QObject* model : modelsOf(group))
        EXPECT_EQ(model->parent(), nullptr);
    EXPECT_EQ(group.keypoints()->collection(), &collection);
    EXPECT_EQ(group.keypoints()->displayWidget(), &display);
}

TEST(TableModelGroupTest, InitReplacesEveryModelAndTheGroupDestroysThemGraphsFirst)
{
    GenericASC collection;
    collection.meshes()["m"] = std::make_unique<Mesh>("m");
    // Declared outside the inner block so that its children can still be inspected after the group
    // has ended.
    QWidget editor;
    std::vector<int> destroyed;
    {
        TableModelGroup group;
        group.init(collection, nullptr);
        recordDestruction(modelsOf(group), destroyed);

        group.init(collection, nullptr, &editor);
        EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6})) << "each slot replaced in turn";
        for (QObject* model : modelsOf(group))
            EXPECT_EQ(model->parent(), &editor);
        EXPECT_EQ(group.meshes()->store(), nullptr) << "focused-structure models wait for a structure";
        EXPECT_EQ(group.meshes()->rowCount(), 0);
        EXPECT_EQ(group.graphs()->store(), nullptr);

        // The earlier connections ended with the first models, so the replacements need their own.
        destroyed.clear();
        recordDestruction(modelsOf(group), destroyed);
    }
    EXPECT_EQ(destroyed, (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
    EXPECT_TRUE(editor.children().isEmpty()) << "the group, not the parent, ended them";
}
