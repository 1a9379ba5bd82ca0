#pragma once

#include "editor/ui/TableModelGroup.h"
#include "platform/ui/AlgorithmController.h"

#include <QModelIndexList>
#include <QWidget>

#include <Eigen/Core>

#include <memory>

class QGroupBox;
class QItemSelection;
class QTabWidget;
class QTableView;

namespace Revududu
{
class ASCAlgorithm;
class AnatomicalStructure;
class AnatomicalStructureCollection;
class DisplayWidgetMulti;
class TransformationMatrixWidget;

namespace internal
{
class ASCTableModel;
}

/// The collection editor: three folding boxes over one collection.
/// 1. "Global data": tables of the collection's own stores and its matrix ("Orientation");
/// 2. "Structures": the structure table, whose selected row is the collection's focus and whose
///    context menu removes structures and offers the additional features;
/// 3. the focus box: the tables and matrix of the focused structure, titled after it, hidden
///    while there is no focus.
///
/// Every table reads the collection directly; the editor follows the collection through its
/// selection, matrix and structure signals, which must come on the user-interface thread. The
/// editor refers to its algorithm, which must outlive it.
class ASCAlgorithmController : public QWidget, public AlgorithmController
{
    Q_OBJECT

public:
    class AdditionalFeatures;

    explicit ASCAlgorithmController(ASCAlgorithm* algorithm);
    ~ASCAlgorithmController() override;

    /// Builds the boxes, tables and connections; the host calls it once.
    void init() override;

    internal::TableModelGroup& globalModels() { return m_globalModels; }
    internal::TableModelGroup& focusModels() { return m_focusModels; }
    internal::ASCTableModel* structureModel() const { return m_structureModel.get(); }
    QTableView* structureTable() const { return m_structureTable; }
    QGroupBox* globalBox() const { return m_globalBox; }
    QGroupBox* structuresBox() const { return m_structuresBox; }
    QGroupBox* focusBox() const { return m_focusBox; }
    QTabWidget* globalTabs() const { return m_globalTabs; }
    QTabWidget* focusTabs() const { return m_focusTabs; }
    TransformationMatrixWidget* orientationWidget() const { return m_orientation; }
    TransformationMatrixWidget* focusMatrixWidget() const { return m_focusMatrix; }

private:
    AnatomicalStructureCollection& collection() const;
    DisplayWidgetMulti* displayWidgetMulti() const;
    void redraw() const;

    template <class Model>
    void addStoreTab(QTabWidget* tabs, const char* title, Model* model);
    void addStoreTabs(QTabWidget* tabs, internal::TableModelGroup& models);

    void focusFromSelection(const QItemSelection& selected);
    void selectFocusRow();
    void refreshFocusStructure();
    void updateFocusTitle();
    void focusMatrixEdited(const Eigen::Matrix4d& matrix);
    void showStructureMenu(const QPoint& position);
    void removeSelectedStructures(const QModelIndexList& rows);
    /// Points the focused-structure tables at no store and hides their attribute editors.
    void detachFocusModels();
    void structureRemoved(AnatomicalStructure* structure);

    ASCAlgorithm* m_algorithm;
    // Destroyed in reverse: the structure model, the focused-structure models, then the
    // collection-level models.
    internal::TableModelGroup m_globalModels;
    internal::TableModelGroup m_focusModels;
    std::unique_ptr<internal::ASCTableModel> m_structureModel;
    /// The structure whose stores the focused-structure tables show, or null.
    AnatomicalStructure* m_focusedStructure = nullptr;

    QGroupBox* m_globalBox = nullptr;
    QGroupBox* m_structuresBox = nullptr;
    QGroupBox* m_focusBox = nullptr;
    QTabWidget* m_globalTabs = nullptr;
    QTabWidget* m_focusTabs = nullptr;
    QTableView* m_structureTable = nullptr;
    TransformationMatrixWidget* m_orientation = nullptr;
    TransformationMatrixWidget* m_focusMatrix = nullptr;
};
}    // namespace Revududu
