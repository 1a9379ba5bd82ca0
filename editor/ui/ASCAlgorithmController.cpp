/*
 * Builds the three-box editor over one collection and keeps both in step. init() creates the
 * models, views, matrix widgets and connections; after that, control runs two ways. A row picked
 * in the structure table or an edited matrix is written into the collection, and the collection's
 * signals come back to reselect the row, retitle the focus box and point the focus tables at the
 * focused structure's stores. These paths share the collection's focus index, while
 * m_focusedStructure remembers whose stores the tables hold, so that they can be detached before
 * that structure is destroyed.
 */
#include "editor/ui/ASCAlgorithmController.h"

#include "editor/ASCAlgorithm.h"
#include "editor/ui/ASCTableModel.h"
#include "editor/ui/AdditionalFeatures.h"
#include "editor/ui/KeyItemDelegate.h"
#include "editor/ui/VisibilityDelegate.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/ui/DefaultControllerDecorator.h"
#include "platform/ui/DisplayWidgetMulti.h"
#include "platform/ui/ExpandableGroupBox.h"
#include "platform/ui/MainWindowBase.h"
#include "platform/ui/QtHelpers.h"
#include "platform/ui/TransformationMatrixWidget.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <vector>

namespace Revududu
{
namespace
{
// The visibility delegates are installed by these column numbers, so both must follow the column
// order of the structure model and the store models.
constexpr int structureVisibilityColumn = 10;
constexpr int storeVisibilityColumn = 2;

TransformationMatrixWidget* makeMatrixWidget(const Eigen::Matrix4d& matrix, QWidget* parent)
{
    return new TransformationMatrixWidget(matrix, parent, Pose::TransformationConvention::AsStored, "World", "Data", 7,
                                          0xff);
}

/// A folding box in the editor's column.
QGroupBox* makeBox(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(parent);
    QtHelpers::makeExpandable(box);
    box->setTitle(title);
    return box;
}
}    // namespace

ASCAlgorithmController::ASCAlgorithmController(ASCAlgorithm* algorithm)
    : AlgorithmController(algorithm)
    , m_algorithm(algorithm)
{
}

ASCAlgorithmController::~ASCAlgorithmController()
{
    // The tables go before the models they show, so that no view reads a dying model.
    delete m_structureTable;
    // A tab widget takes its pages with it, store tables and matrix widget alike. Left to the
    // QWidget base, the tabs would go only after the model members. Before init() these pointers
    // are null and the deletes do nothing.
    delete m_globalTabs;
    delete m_focusTabs;
}

AnatomicalStructureCollection& ASCAlgorithmController::collection() const
{
    return m_algorithm->collection();
}

DisplayWidgetMulti* ASCAlgorithmController::displayWidgetMulti() const
{
    // Null when there is no display or it is of another kind; the model groups are then
    // initialised with that null.
    return qobject_cast<DisplayWidgetMulti*>(displayWidget());
}

void ASCAlgorithmController::redraw() const
{
    if (DisplayWidget* display = displayWidget())
        display->update();
}

void ASCAlgorithmController::init()
{
    AnatomicalStructureCollection& asc = collection();
    // The collection is itself a structure; through this base the matrix calls reach its own
    // matrix by the structure's interface.
    auto& structureBase = static_cast<AnatomicalStructure&>(asc);

    auto* layout = new QVBoxLayout(this);
    if (auto* decorator = dynamic_cast<DefaultControllerDecorator*>(getDecorator()))
        decorator->setResizable(true);
    asc.signalSelectionChanged.connect(this, [this] { redraw(); });

    m_globalBox = makeBox("Global data", this);
    // Of this box and "Structures" exactly one starts checked: this one for 0 structures, the
    // other for 3. The choice is made once and does not follow later additions.
    m_globalBox->setChecked(asc.numAnatomicalStructures() == 0);
    m_globalTabs = new QTabWidget(m_globalBox);
    m_globalTabs->setUsesScrollButtons(true);
    (new QVBoxLayout(m_globalBox))->addWidget(m_globalTabs);
    layout->addWidget(m_globalBox);

    // Comes before addStoreTabs(), which hands the group's models to the views.
    m_globalModels.init(asc, displayWidgetMulti());

    m_orientation = makeMatrixWidget(structureBase.matrixToWorld(), this);
    connect(m_orientation, &TransformationMatrixWidget::matrixChanged, this, [this](const Eigen::Matrix4d& matrix) {
        static_cast<AnatomicalStructure&>(collection()).setMatrixToWorld(matrix, true);
        redraw();
    });
    asc.matrixChanged.connect(this, [this] {
        m_orientation->setMatrix(static_cast<AnatomicalStructure&>(collection()).matrixToWorld());
    });
    addStoreTabs(m_globalTabs, m_globalModels);
    m_globalTabs->addTab(m_orientation, "Orientation");

    m_structureModel = std::make_unique<internal::ASCTableModel>(asc, nullptr);

    m_structuresBox = makeBox("Structures", this);
    m_structuresBox->setChecked(asc.numAnatomicalStructures() > 0);
    auto* structuresLayout = new QVBoxLayout(m_structuresBox);
    layout->addWidget(m_structuresBox);

    m_structureTable = new QTableView(m_structuresBox);
    m_structureTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_structureTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_structureTable->setContextMenuPolicy(Qt::CustomContextMenu);
    m_structureTable->setModel(m_structureModel.get());
    QHeaderView* header = m_structureTable->horizontalHeader();
    // The header has sections only once a model is set, so this follows setModel(). Column 1 is
    // left out of the fitting and keeps the header's default mode, in which the user can drag its
    // width.
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    for (int section = 2; section < m_structureModel->columnCount(); ++section)
        header->setSectionResizeMode(section, QHeaderView::ResizeToContents);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_structureTable->verticalHeader()->hide();
    // Selects the first row before selectionChanged is connected, so that this initial selection
    // is not written back as a focus change.
    selectFocusRow();
    asc.signalSelectionChanged.connect(this, [this] { selectFocusRow(); });
    // The selection model belongs to the model set above; another setModel() call would replace it
    // and leave this connection on the old one.
    connect(m_structureTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) { focusFromSelection(selected); });
    m_structureTable->setItemDelegateForColumn(
        structureVisibilityColumn, new internal::VisibilityDelegate(structureVisibilityColumn, m_structureTable));
    structuresLayout->addWidget(m_structureTable);

    m_focusModels.init(asc, displayWidgetMulti(), this);

    m_focusMatrix = makeMatrixWidget(Eigen::Matrix4d::Identity(), this);
    // The context is the widget itself, so the connection ends with it. Being direct, it gives the
    // structure the new matrix before the widget's emit returns.
    connect(m_focusMatrix, &TransformationMatrixWidget::matrixChanged, m_focusMatrix,
            [this](const Eigen::Matrix4d& matrix) { focusMatrixEdited(matrix); }, Qt::DirectConnection);

    // Needs the focus models and m_focusMatrix, both of which it writes to, but not yet the tabs
    // or the box.
    refreshFocusStructure();
    asc.signalSelectionChanged.connect(this, [this] { refreshFocusStructure(); });
    asc.anatomicalStructureRemoved.connect(this, [this](AnatomicalStructure* structure) { structureRemoved(structure); });
    // After an addition the focus index can name a structure where there was none, so the stores
    // are looked up again.
    asc.anatomicalStructureAdded.connect(this, [this](AnatomicalStructure*) { refreshFocusStructure(); });
    asc.matrixChanged.connect(this, [this] { refreshFocusStructure(); });

    // Made without a parent; the layout of the focus box adopts it below.
    m_focusTabs = new QTabWidget;
    m_focusTabs->setUsesScrollButtons(true);
    addStoreTabs(m_focusTabs, m_focusModels);
    m_focusTabs->addTab(m_focusMatrix, "Orientation");

    m_focusBox = new QGroupBox(this);
    QtHelpers::makeExpandable(m_focusBox);
    // Works on m_focusBox, so both this call and its connection wait until the box exists.
    updateFocusTitle();
    asc.signalSelectionChanged.connect(this, [this] { updateFocusTitle(); });
    (new QVBoxLayout(m_focusBox))->addWidget(m_focusTabs);
    layout->addWidget(m_focusBox);

    connect(m_structureTable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showStructureMenu(position); });
}

// Serves the collection's own stores and those of the focused structure, so both tab sets keep the
// same order; the caller appends "Orientation" last.
void ASCAlgorithmController::addStoreTabs(QTabWidget* tabs, internal::TableModelGroup& models)
{
    addStoreTab(tabs, "Meshes", models.meshes());
    addStoreTab(tabs, "Point clouds", models.pointClouds());
    addStoreTab(tabs, "Keypoints", models.keypoints());
    addStoreTab(tabs, "Splines", models.splines());
    addStoreTab(tabs, "Images", models.images());
    addStoreTab(tabs, "Planes", models.planes());
    addStoreTab(tabs, "Graphs", models.graphs());
}

// Each model type must offer store() and customMenuRequested() besides being an item model.
template <class Model>
void ASCAlgorithmController::addStoreTab(QTabWidget* tabs, const char* title, Model* model)
{
    auto* view = new QTableView;
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setModel(model);
    view->horizontalHeader()->setStretchLastSection(true);
    // A view does not take ownership of its delegates; having the view as parent is what deletes
    // them with it.
    view->setItemDelegateForColumn(0, new internal::KeyItemDelegate(view));
    view->setItemDelegateForColumn(storeVisibilityColumn, new internal::VisibilityDelegate(storeVisibilityColumn, view));
    view->setColumnWidth(0, 200);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->verticalHeader()->hide();
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view, model](const QPoint& position) {
        // A focus table has no store after detachFocusModels(), and then there is nothing for a
        // menu to act on.
        if (!model->store())
            return;
        MainWindowBase* window = mainWindow();
        model->customMenuRequested(position, view, window ? &window->dataModel() : nullptr,
                                   window ? &window->annotationModel() : nullptr);
    });
    tabs->addTab(view, QString::fromLatin1(title));
}

void ASCAlgorithmController::focusFromSelection(const QItemSelection& selected)
{
    // Holds only the newly selected cells. With row 2 selected, a Ctrl+click on row 5 delivers row
    // 5 alone: the focus moves to 5 and both rows stay selected. A pure deselection delivers
    // nothing and leaves the focus as it was.
    const QModelIndexList indexes = selected.indexes();
    if (indexes.isEmpty())
        return;
    const int row = indexes.first().row();
    AnatomicalStructureCollection& asc = collection();
    if (row < 0 || row >= asc.numAnatomicalStructures())
        return;
    // Only the focus of this copy is changed before it is set back, so the rest of the selection
    // is kept.
    Selection selection = asc.selection();
    selection.setFocus(row);
    asc.setSelection(selection);
    redraw();
}

void ASCAlgorithmController::selectFocusRow()
{
    // selectRow() obeys the keyboard modifiers held now: during the Ctrl+click that made a row
    // the focus it would toggle that row out of the selection again.
    const int focus = collection().focus();
    if (focus >= 0 && m_structureTable->selectionModel()->isRowSelected(focus, {}))
        return;
    // For a focus of -1 or one past the last row this does nothing, and the rows selected before
    // stay selected.
    m_structureTable->selectRow(focus);
}

void ASCAlgorithmController::refreshFocusStructure()
{
    AnatomicalStructureCollection& asc = collection();
    const int focus = asc.focus();
    // Without a valid focus the tables keep their present stores; hiding the box is the work of
    // updateFocusTitle().
    if (focus < 0 || focus >= asc.numAnatomicalStructures())
        return;
    AnatomicalStructure& structure = *asc.anatomicalStructure(focus);
    // Must change together with the stores below, because structureRemoved() compares against it
    // to decide whether the tables have to let go.
    m_focusedStructure = &structure;
    m_focusModels.meshes()->setStore(&structure.meshes());
    m_focusModels.pointClouds()->setStore(&structure.pointClouds());
    m_focusModels.keypoints()->setStore(&structure.keypoints());
    m_focusModels.splines()->setStore(&structure.splines());
    m_focusModels.images()->setStore(&structure.images());
    m_focusModels.planes()->setStore(&structure.planes());
    m_focusModels.graphs()->setStore(&structure.graphs());
    m_focusMatrix->setMatrix(structure.matrixToWorld());
    // Taken anew at each refresh, so the reset matrix is the one last read from the structure
    // here.
    m_focusMatrix->setResetMatrix(structure.matrixToWorld());
}

void ASCAlgorithmController::updateFocusTitle()
{
    AnatomicalStructureCollection& asc = collection();
    const int focus = asc.focus();
    const int count = asc.numAnatomicalStructures();
    if (focus < 0 || focus >= count)
    {
        m_focusBox->hide();
        return;
    }
    // The focus counts from 0 and the title from 1: focus 0 among 3 structures reads "1 of 3". The
    // name is substituted last, so a "%1" inside it stays as text.
    m_focusBox->setTitle(QString("Focus structure: %1 of %2, Name: %3")
                             .arg(focus + 1)
                             .arg(count)
                             .arg(QString::fromStdString(asc.anatomicalStructure(focus)->describe())));
    m_focusBox->show();
}

void ASCAlgorithmController::focusMatrixEdited(const Eigen::Matrix4d& matrix)
{
    AnatomicalStructureCollection& asc = collection();
    const int focus = asc.focus();
    if (focus < 0 || focus >= asc.numAnatomicalStructures())
        return;
    asc.anatomicalStructure(focus)->setMatrixToWorld(matrix, true);
    // The display handler restyles the collection on this signal, which brings the moved structure
    // into the views.
    asc.collectionChanged.emitSignal();
    redraw();
}

void ASCAlgorithmController::showStructureMenu(const QPoint& position)
{
    AnatomicalStructureCollection& asc = collection();
    // A position below the last row gives an invalid index, whose row is -1, so no menu opens
    // there.
    const int row = m_structureTable->indexAt(position).row();
    if (row < 0 || row >= asc.numAnatomicalStructures())
        return;
    // Read when the menu opens. "Remove" acts on all these rows, whereas the additional features
    // are given the one structure under the pointer.
    const QModelIndexList rows = m_structureTable->selectionModel()->selectedRows(0);

    auto* menu = new QMenu(m_structureTable);
    // A menu lives until the entry it ran has finished.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    connect(menu->addAction("Remove"), &QAction::triggered, this, [this, rows] { removeSelectedStructures(rows); });

    AdditionalFeatures& features = AdditionalFeatures::instance();
    // Fills the entries before the loop below reads them.
    features.populateMenuEntries();
    for (const AdditionalFeatures::MenuEntry& entry : features.menuEntries())
        entry(menu, *asc.anatomicalStructure(row), asc, mainWindow());

    // popup() returns at once, so the menu lives on the heap and its action holds its own copy of
    // the rows. The position is in viewport coordinates, hence the mapping through the viewport
    // and not the table.
    menu->popup(m_structureTable->viewport()->mapToGlobal(position));
}

void ASCAlgorithmController::removeSelectedStructures(const QModelIndexList& rows)
{
    AnatomicalStructureCollection& asc = collection();
    // Rows are turned into pointers before anything is removed, because each removal shifts the
    // rows behind it: with rows 1 and 2 of 4 chosen, taking row 1 first would leave the old row 3
    // at index 2.
    std::vector<AnatomicalStructure*> doomed;
    for (const QModelIndex& index : rows)
        if (index.row() >= 0 && index.row() < asc.numAnatomicalStructures())
            doomed.push_back(asc.anatomicalStructure(index.row()));
    if (doomed.empty())
        return;

    // The loop destroys each structure as soon as it is taken out, so the focus tables must be off
    // its stores beforehand.
    detachFocusModels();
    for (AnatomicalStructure* structure : doomed)
        asc.takeAnatomicalStructure(structure).reset();

    // With 5 structures, focus 4 and two removed, 3 remain and the focus becomes 2. Removing the
    // last structure gives -1, which is no focus.
    if (asc.focus() >= asc.numAnatomicalStructures())
    {
        Selection selection = asc.selection();
        selection.setFocus(asc.numAnatomicalStructures() - 1);
        asc.setSelection(selection);
    }
    // A focus index still in range is not set again above, though it may now name another
    // structure, so table, row and title are updated directly.
    m_structureModel->update();
    selectFocusRow();
    updateFocusTitle();
}

void ASCAlgorithmController::detachFocusModels()
{
    // Null goes with tables that have no store; refreshFocusStructure() sets both again.
    m_focusedStructure = nullptr;
    auto detach = [](auto* model) {
        model->setStore(nullptr);
        model->propertiesBox().hide();
    };
    detach(m_focusModels.meshes());
    detach(m_focusModels.pointClouds());
    detach(m_focusModels.keypoints());
    detach(m_focusModels.splines());
    detach(m_focusModels.images());
    detach(m_focusModels.planes());
    detach(m_focusModels.graphs());
}

void ASCAlgorithmController::structureRemoved(AnatomicalStructure* structure)
{
    // The tables must not stay on the stores of a structure that is about to be destroyed.
    if (structure == m_focusedStructure)
        detachFocusModels();
    // Also needed when another structure goes: with row 0 removed, focus 2 can name the structure
    // that was at row 3.
    refreshFocusStructure();
}
}    // namespace Revududu
