/*
 * Supplies the store-independent half of the tables: columns, headers, edit flags, view resets and
 * a floating box for one entry's attributes. inspect() fills the box through entryAttributes() and
 * remembers the key. From then on an edit in the box runs writeBackProperties(), which hands the
 * values to modifyEntryAttributes() under that key and then signals the collection. The subclass
 * supplies both hooks, so this code needs no knowledge of the stored type.
 */
#include "editor/ui/StoreTableModelBase.h"

#include "model/AnatomicalStructureCollection.h"
#include "platform/ui/DisplayWidgetMulti.h"
#include "platform/core/Properties.h"
#include "platform/ui/ExpandableGroupBox.h"
#include "platform/ui/PropertiesWidget.h"
#include "platform/ui/QtHelpers.h"

#include <QAction>

namespace Revududu::internal
{
// The box is made without a Qt parent because the unique pointer owns it; a parent would also try
// to delete it.
StoreTableModelBase::StoreTableModelBase(DisplayWidgetMulti* displayWidget, AnatomicalStructureCollection* collection,
                                         QWidget* parent)
    : QAbstractTableModel(parent)
    , m_displayWidget(displayWidget)
    , m_collection(collection)
    , m_propertiesBox(std::make_unique<ExpandableGroupBox>(nullptr))
    , m_propertiesWidget(new PropertiesWidget(nullptr, nullptr))
{
    m_propertiesBox->setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_propertiesBox->setResizable(true);
    m_propertiesBox->setDraggable(true);
    auto* close = new QAction(m_propertiesBox.get());
    close->setIcon(QtHelpers::generateMultiSizeIcon("IconClose.png"));
    m_propertiesBox->addAction(close);
    ExpandableGroupBox* box = m_propertiesBox.get();
    // Closing only hides the box, so the next inspect() can show the same one again.
    QObject::connect(close, &QAction::triggered, box, [box] { box->hide(); });
    m_propertiesBox->setWidget(m_propertiesWidget);
    QObject::connect(m_propertiesWidget, &PropertiesWidget::parameterChanged, this,
                     [this](const std::string&) { writeBackProperties(); });
}

StoreTableModelBase::~StoreTableModelBase()
{
    m_propertiesBox->close();
}

int StoreTableModelBase::columnCount(const QModelIndex&) const
{
    // ColumnCount is the last enumerator and so equals the number of columns before it, here 3.
    return ColumnCount;
}

QVariant StoreTableModelBase::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section)
    {
    case Key:
        return QString("Key");
    case Value:
        return QString("Value");
    case Visibility:
        return QString("Visibility");
    default:
        return {};
    }
}

Qt::ItemFlags StoreTableModelBase::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == Key)
        flags |= Qt::ItemIsEditable;
    return flags;
}

void StoreTableModelBase::reset()
{
    // Nothing stands between the two calls because the store has already changed; the pair makes
    // views drop their selection and ask for the rows anew.
    beginResetModel();
    endResetModel();
}

bool StoreTableModelBase::inspect(const std::string& key, const QPoint& position)
{
    // Looked up first, so an unknown key leaves the box and the inspected key as they were.
    const Properties* attributes = entryAttributes(key);
    if (!attributes)
        return false;
    m_propertiesBox->setTitle(QString::fromStdString("Inspect Properties of \"" + key + "\""));
    m_propertiesBox->move(position);
    m_propertiesWidget->load(attributes);
    m_inspectedKey = key;
    m_propertiesBox->show();
    return true;
}

void StoreTableModelBase::announceSelectionChange() const
{
    if (m_collection)
        m_collection->signalSelectionChanged.emitSignal();
}

void StoreTableModelBase::writeBackProperties()
{
    // The whole set goes back on every change, whichever parameter the user edited.
    Properties values;
    m_propertiesWidget->store(values);
    // The callback refers to a local, so it has to run before modifyEntryAttributes() returns.
    const bool written = modifyEntryAttributes(m_inspectedKey, [&values](Properties& attributes) {
        attributes.copyFrom(values);
    });
    if (written)
        announceSelectionChange();
}
}    // namespace Revududu::internal
