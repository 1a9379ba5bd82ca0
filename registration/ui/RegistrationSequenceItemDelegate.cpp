/*
 * Makes, fills and tracks the panels that stand over the rows of the sequence list. createEditor
 * finds or makes the panel of a row and setUpPanel loads it from the method at the same position;
 * edits travel back through parameterChanged into that method. Everything rests on m_panels having
 * the same order as the sequence. After a row is inserted into the model, insertEmptyEntry must
 * run before the row's editor is opened, or createEditor takes the panel of the method that stood
 * there before. Clicks on a panel look its row up again through indexOf, because rows move.
 */
#include "registration/ui/RegistrationSequenceItemDelegate.h"

#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Properties.h"
#include "platform/ui/ExpandableGroupBox.h"
#include "platform/ui/PropertiesWidget.h"
#include "platform/ui/QtHelpers.h"
#include "registration/ASCRegistration.h"
#include "registration/ui/ListChoicesToSetsWidget.h"
#include "registration/ModifyBehavior.h"
#include "registration/ui/PropertiesWidgetHolder.h"
#include "registration/ui/RegistrationSequenceModel.h"
#include "registration/ui/SequenceListSelection.h"

#include <QAction>
#include <QLayout>
#include <QListView>
#include <QPersistentModelIndex>
#include <QTimer>

#include <algorithm>

namespace Revududu::detail
{
namespace
{
const char* const selectedPanelStyle = "*[ExpandableGroupBoxButton=\"true\"]{ color: #00a1d4; }";
const char* const unselectedPanelStyle = "*[ExpandableGroupBoxButton=\"true\"] { color: white; }";

/// The distinct structure identifiers of the collection in order of first occurrence, each
/// with the description of its first structure.
std::pair<std::vector<std::string>, std::vector<std::string>> structuresOf(const AnatomicalStructureCollection* collection)
{
    std::vector<std::string> identifiers;
    std::vector<std::string> descriptions;
    // A null collection gives two empty lists, as the loop condition tests it first.
    for (int i = 0; collection && i < collection->numAnatomicalStructures(); ++i)
    {
        const AnatomicalStructure* structure = collection->anatomicalStructure(i);
        std::string identifier = structure->identifier();
        // The two lists stay parallel because a repeated identifier is skipped in both: A, B, A
        // gives A, B with the description of the first A.
        if (std::find(identifiers.begin(), identifiers.end(), identifier) != identifiers.end())
            continue;
        identifiers.push_back(std::move(identifier));
        descriptions.push_back(structure->describe());
    }
    return {std::move(identifiers), std::move(descriptions)};
}

/// The behaviour flags are edited as sets of structures of the moving collection.
void editFlagsAsStructureSets(PropertiesWidget& properties, const AnatomicalStructureCollection* moving)
{
    const auto [identifiers, descriptions] = structuresOf(moving);
    for (const char* flag : {"contribute", "frozen"})
    {
        // The first choice is the checked state, so a ticked structure ends up in the "selected"
        // list of the flag and an unticked one in "not_selected".
        auto* sets = new ListChoicesToSetsWidget({"selected", "not_selected"}, nullptr);
        sets->setElements(identifiers, descriptions);
        properties.setCustomWidget(flag, sets);
    }
}
}    // namespace

RegistrationSequenceItemDelegate::RegistrationSequenceItemDelegate(RegistrationSequenceModel& model,
                                                                   ASCRegistration& registration, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_registration(registration)
{
}

RegistrationSequenceItemDelegate::~RegistrationSequenceItemDelegate() = default;

QListView& RegistrationSequenceItemDelegate::view() const
{
    return *qobject_cast<QListView*>(parent());
}

void RegistrationSequenceItemDelegate::paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const {}

QSize RegistrationSequenceItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const ExpandableGroupBox* shown = panel(index.row());
    return shown ? shown->sizeHint() : QSize(0, 0);
}

ExpandableGroupBox* RegistrationSequenceItemDelegate::panel(int row) const
{
    // The entries are QPointers, so a panel that has been deleted reads as null here instead of as
    // a dangling pointer.
    return row >= 0 && std::size_t(row) < m_panels.size() ? m_panels[std::size_t(row)].data() : nullptr;
}

void RegistrationSequenceItemDelegate::insertEmptyEntry(int row)
{
    // A row equal to the size appends. With panels [P0, P1], inserting at 1 gives [P0, null, P1],
    // so P1 now answers for row 2 and createEditor fills the gap at row 1.
    if (row >= 0 && std::size_t(row) <= m_panels.size())
        m_panels.insert(m_panels.begin() + row, nullptr);
}

QWidget* RegistrationSequenceItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                        const QModelIndex& index) const
{
    const int row = index.row();
    if (row < 0)
        return nullptr;
    // Editors may be opened for rows the list does not reach yet; the entries in between stay null
    // until their own editors are made.
    if (m_panels.size() < std::size_t(row) + 1)
        m_panels.resize(std::size_t(row) + 1);
    ExpandableGroupBox* shown = m_panels[std::size_t(row)];
    if (shown)
    {
        if (auto* holder = qobject_cast<PropertiesWidgetHolder*>(shown->widget()))
            holder->propertiesWidget()->layout()->setContentsMargins(0, 0, 0, 0);
    }
    else
    {
        shown = newPanel(parent, index);
        m_panels[std::size_t(row)] = shown;
    }
    setUpPanel(*shown, row);
    return shown;
}

ExpandableGroupBox* RegistrationSequenceItemDelegate::newPanel(QWidget* parent, const QModelIndex& index) const
{
    auto* panel = new ExpandableGroupBox(parent);
    panel->setExpanded(false);
    // Made without a parent: the layout of the holder adopts it, and the holder in turn is a child
    // of the panel.
    auto* properties = new PropertiesWidget(nullptr, nullptr);
    auto* holder = new PropertiesWidgetHolder(properties, panel);
    properties->setStyleSheet("padding-bottom: 0.5em;");
    panel->setWidget(holder);

    // The index of the row as it was when the panel was made: the view only reads its row.
    const QModelIndex created = m_model.index(index.row());
    // Opening or closing a panel selects its row and then reports the new size, so that the view
    // lays the rows out again. The const_cast is needed because createEditor, and with it this
    // method, is const while the signal is not.
    connect(panel, &ExpandableGroupBox::expansionChanged, this, [this, panel, created] {
        selectRowOf(*panel);
        emit const_cast<RegistrationSequenceItemDelegate*>(this)->sizeHintChanged(created);
    });
    holder->signalLayoutRequest.connect(this, [this, created] {
        emit const_cast<RegistrationSequenceItemDelegate*>(this)->sizeHintChanged(created);
    });
    auto* close = new QAction(QtHelpers::generateMultiSizeIcon("IconClose.png", nullptr, nullptr), "Close", panel);
    connect(close, &QAction::triggered, this, [this, panel] { removeRowOf(*panel); });
    // The view must have its model before any panel is made, since this connects to the selection
    // model of that moment. The panel is the context object, so the connection ends with it.
    connect(view().selectionModel(), &QItemSelectionModel::selectionChanged, panel,
            [this, panel](const QItemSelection& selected) {
                // The row is looked up on each change, as insertions and removals may have moved
                // it. The argument holds just the newly selected indexes, which is enough in a
                // single-selection list: a panel not among them is drawn unselected.
                const QModelIndex shown = indexOf(*panel);
                panel->setStyleSheet(shown.isValid() && selected.contains(shown) ? selectedPanelStyle
                                                                                  : unselectedPanelStyle);
            });
    panel->addAction(close);
    return panel;
}

void RegistrationSequenceItemDelegate::setUpPanel(ExpandableGroupBox& panel, int row) const
{
    auto* holder = qobject_cast<PropertiesWidgetHolder*>(panel.widget());
    // Without a method at that row, the panel is left as it is, untitled if it is new.
    if (!holder || std::size_t(row) >= m_registration.registrationSequence().size())
        return;
    PropertiesWidget& properties = *holder->propertiesWidget();
    ASCRegistrationMethod* method = m_registration.registrationSequence()[std::size_t(row)].get();
    // The set editors and their rows have to be in place before load below, because
    // ListChoicesToSetsWidget can only tick boxes of rows it already has.
    if (dynamic_cast<ASCRegistrationMethods::ModifyBehavior*>(method))
        editFlagsAsStructureSets(properties, m_registration.movingASC());

    Properties configuration;
    method->configuration(&configuration);
    properties.setSplitCamelCase(true);
    properties.load(&configuration);

    // A panel set up again replaces its write-back rather than adding a second one.
    disconnect(&properties, &PropertiesWidget::parameterChanged, nullptr, nullptr);
    // The panel's own widget is the context, so the handler goes with it. The captured method
    // pointer is only compared with those in the sequence until it is found there, and not
    // followed before that.
    connect(&properties, &PropertiesWidget::parameterChanged, &properties, [this, &properties, method] {
        // The method may have left the sequence while its panel waits to be deleted.
        const ASCRegistration::MethodList& sequence = m_registration.registrationSequence();
        if (std::none_of(sequence.begin(), sequence.end(), [method](const auto& held) { return held.get() == method; }))
            return;
        // Each edit passes the whole set of parameters to the method, not just the changed one.
        Properties edited;
        properties.store(edited);
        method->configure(&edited);
    }, Qt::DirectConnection);

    panel.setTitle(QString::fromStdString(method->name()));
    panel.setWidget(holder);
}

void RegistrationSequenceItemDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Later panels move up with their rows: [P0, P1, P2] without row 1 becomes [P0, P2]. When
    // clearPanels has emptied the list before a reset, the range check makes this a no-op for the
    // old editors.
    if (index.row() >= 0 && std::size_t(index.row()) < m_panels.size())
        m_panels.erase(m_panels.begin() + index.row());
    QStyledItemDelegate::destroyEditor(editor, index);
}

void RegistrationSequenceItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                            const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

QModelIndex RegistrationSequenceItemDelegate::indexOf(const QWidget& panel) const
{
    // The panel list, not the panel's place on screen: the view lays its rows out later, and
    // a selection made before that must still find its panel.
    auto it = std::find(m_panels.begin(), m_panels.end(), &panel);
    return it == m_panels.end() ? QModelIndex() : m_model.index(int(it - m_panels.begin()));
}

void RegistrationSequenceItemDelegate::selectRowOf(QWidget& panel) const
{
    if (const QModelIndex shown = indexOf(panel); shown.isValid())
        selectRow(view(), shown.row());
}

void RegistrationSequenceItemDelegate::removeRowOf(ExpandableGroupBox& panel) const
{
    const QModelIndex under = indexOf(panel);
    if (!under.isValid())
        return;
    // Removing deletes this panel: done on the next pass of the event loop, unless the view
    // is gone by then, and not at all when the row went meanwhile.
    const QPersistentModelIndex row(under);
    // The persistent index follows the model's announced changes. If row 2 is closed and a method
    // is inserted at row 0 before this runs, row 3 is removed, which is still the same method.
    QTimer::singleShot(0, &view(), [this, row] {
        if (!row.isValid())
            return;
        // The view gives up the editor of the removed row, and destroyEditor then drops its entry
        // from the panel list.
        m_model.removeRow(row.row());
        // Keeps a row selected whenever one is left, because the insert buttons do nothing in a
        // filled list without a selection.
        if (!view().selectionModel()->hasSelection())
            selectLastRow(view());
        view().doItemsLayout();
    });
}
}    // namespace Revududu::detail
