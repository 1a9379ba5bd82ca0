/*
 * Presents a collection of structures as a table whose cells are computed on demand. data() checks
 * the row, then hands the request by role to one of three helpers, which check it again because
 * they can also be called directly. The only state is the collection pointer, so there is no copy
 * to keep in step. Edits go the other way: setData() writes the hidden flag into the structure and
 * lets the collection's signals announce it.
 */
#include "editor/ui/ASCTableModel.h"

#include "editor/ui/HiddenAttribute.h"
#include "editor/ui/VisibilityRole.h"
#include "model/AnatomicalStructureCollection.h"

#include <array>

namespace Revududu::internal
{
namespace
{
// Zero gives an empty cell, so a structure with 3 meshes shows "3" and one with none shows
// nothing.
QVariant countText(std::size_t count)
{
    return count == 0 ? QString() : QString::number(qulonglong(count));
}
}    // namespace

ASCTableModel::ASCTableModel(AnatomicalStructureCollection& collection, QWidget* parent)
    : QAbstractTableModel(parent)
    , m_collection(&collection)
{
}

ASCTableModel::~ASCTableModel() = default;

void ASCTableModel::update()
{
    // Nothing happens between the two calls because no rows are cached; the reset alone makes
    // views drop their indexes and ask again.
    beginResetModel();
    endResetModel();
}

int ASCTableModel::rowCount(const QModelIndex&) const
{
    return m_collection->numAnatomicalStructures();
}

int ASCTableModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

// A valid index has no negative row, so only the upper bound is tested: with 3 structures, row 2
// passes and row 3 fails.
bool ASCTableModel::isStructureRow(const QModelIndex& index) const
{
    // The collection's access by index throws for a row it no longer has.
    return index.isValid() && index.row() < m_collection->numAnatomicalStructures();
}

QVariant ASCTableModel::data(const QModelIndex& index, int role) const
{
    if (!isStructureRow(index))
        return {};
    switch (role)
    {
    case Qt::DisplayRole:
        return dataOnDisplayRole(index);
    case Qt::ToolTipRole:
        return dataOnTooltipRole(index);
    case visibilityRole:
        return dataOnVisibleRole(index);
    default:
        return {};
    }
}

QVariant ASCTableModel::dataOnDisplayRole(const QModelIndex& index) const
{
    if (!isStructureRow(index))
        return {};
    AnatomicalStructure& structure = *m_collection->anatomicalStructure(index.row());
    switch (index.column())
    {
    case Index:
        return QString::number(index.row() + 1);
    case Name:
        return QString::fromStdString(structure.describe());
    case Meshes:
        return countText(structure.meshes().size());
    case PointClouds:
        return countText(structure.pointClouds().size());
    case Keypoints:
        return countText(structure.keypoints().size());
    case Splines:
        return countText(structure.splines().size());
    case Images:
        return countText(structure.images().size());
    case Planes:
        return countText(structure.planes().size());
    case Graphs:
        return countText(structure.graphs().size());
    case Deformations:
        return countText(structure.deformations().size());
    case Visibility:
        // Reading can write: a set without "hidden" gains it here, even though this method is
        // const.
        return readHiddenAttribute(structure.attributes());
    default:
        return {};
    }
}

QVariant ASCTableModel::dataOnTooltipRole(const QModelIndex& index) const
{
    if (!isStructureRow(index))
        return {};
    return QString::fromStdString("Identifier: " + m_collection->anatomicalStructure(index.row())->identifier());
}

QVariant ASCTableModel::dataOnVisibleRole(const QModelIndex& index) const
{
    if (!isStructureRow(index) || index.column() != Visibility)
        return {};
    return readHiddenAttribute(m_collection->anatomicalStructure(index.row())->attributes());
}

QVariant ASCTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Titles are looked up by section number, so their order must follow ColumnID.
    static const std::array<const char*, ColumnCount> titles = {
        "#",      "Name",   "Meshes", "Point clouds", "Keypoints",  "Splines",
        "Images", "Planes", "Graphs", "Deformations", "Visibility",
    };
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Tested before the cast below, which would turn -1 into a huge array index.
    if (section < 0 || section >= ColumnCount)
        return QString();
    return QString(titles[std::size_t(section)]);
}

Qt::ItemFlags ASCTableModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index);
}

bool ASCTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || index.column() != Visibility || !isStructureRow(index))
        return true;
    // The flag is written before the signals go out, so their listeners already read the new
    // value.
    m_collection->anatomicalStructure(index.row())->attributes().setParam("hidden", value.toBool());
    m_collection->collectionChanged.emitSignal();
    m_collection->signalSelectionChanged.emitSignal();
    return true;
}
}    // namespace Revududu::internal
