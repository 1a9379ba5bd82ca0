/*
 * Sets up an editor on a collection that lives in a main window's data model. A test adds its
 * structures, calls open() to build the algorithm and the controller, and then works on the
 * structure table. Both objects are made only by open(), so table() must not be called earlier.
 */
#pragma once

#include "editor/ASCAlgorithm.h"
#include "editor/ui/ASCAlgorithmController.h"
#include "editor/ui/ASCTableModel.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/ui/DefaultControllerDecorator.h"
#include "platform/ui/DisplayWidgetMulti.h"
#include "platform/ui/MainWindowBase.h"
#include "tests/processing/LabelMapTestData.h"

#include <QTableView>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// An editor open on a collection of the application's data model, as the host opens it.
class EditorTest : public testing::Test
{
protected:
    /// Adds a generic structure with `meshes` meshes.
    GenericAnatomicalStructure& addStructure(const std::string& identifier, int meshes = 0)
    {
        auto structure = std::make_unique<GenericAnatomicalStructure>(identifier);
        for (int i = 0; i < meshes; ++i)
            structure->meshes()["mesh" + std::to_string(i)] = cube(Eigen::Vector3d(3.0 * i, 0, 0), 1);
        // Bound before the move; the structure keeps its address when the collection takes it
        // over.
        GenericAnatomicalStructure& added = *structure;
        collection.addAnatomicalStructure(std::move(structure));
        return added;
    }

    void addStructures(int count)
    {
        // Structure "L1" gets one mesh, "L2" two and so on, so rows can be told apart by their
        // mesh count.
        for (int i = 1; i <= count; ++i)
            addStructure("L" + std::to_string(i), i);
    }

    void open()
    {
        algorithm = std::make_unique<ASCAlgorithm>(collection);
        editor = std::make_unique<ASCAlgorithmController>(algorithm.get());
        // Window, display and decorator are handed over before init() runs.
        editor->setMainWindow(&window);
        editor->setDisplayWidget(&display);
        editor->setDecorator(&decorator);
        editor->init();
        editor->resize(900, 1200);
        editor->show();
    }

    void TearDown() override
    {
        // The editor goes first because it holds a plain pointer to the algorithm.
        editor.reset();
        algorithm.reset();
    }

    QTableView& table() const { return *editor->structureTable(); }

    MainWindowBase window;
    DisplayWidgetMulti display;
    DefaultControllerDecorator decorator;
    // Initialised from `window`, so it must be declared after it. The data model owns the
    // collection; this is only a reference.
    GenericASC& collection = dynamic_cast<GenericASC&>(*window.dataModel().add(std::make_unique<GenericASC>()));
    std::unique_ptr<ASCAlgorithm> algorithm;
    std::unique_ptr<ASCAlgorithmController> editor;
};
}    // namespace Revududu::Testing
