/*
 * Presents one keyed store as a three-column Qt table and turns cell edits into store changes.
 * Reads go from data() through entryAt() to the entry, whose value becomes text in the valueText()
 * overload chosen for the stored type. Edits enter at setData(), which sends the key column to
 * rename() and the visibility column to setHidden(). The two attribute hooks near the end work by
 * key rather than by row and serve the base class's properties box. The methods share the store
 * pointer, which may be null and is tested before it is used.
 */
#include "editor/ui/KeyValueStoreTableModel.h"

#include "editor/ui/HiddenAttribute.h"
#include "editor/ui/VisibilityRole.h"
#include "model/SimplifyKey.h"
#include "platform/core/Log.h"

#include <Eigen/Core>

#include <utility>
#include <sstream>

namespace Revududu::internal
{
namespace
{
constexpr const char* logCategory = "KeyValueStoreTableModel";

/// The vector as Eigen writes a column: every component with `precision` significant digits,
/// right-aligned to the widest, each between blanks, e.g. " 0   0   0 ".
template <class Vector>
QString vectorText(const Vector& value, int precision)
{
    // A column vector has one component per row, so the comma separator is not written; the blanks
    // come from the row prefix, suffix and separator, three between neighbours and one at each
    // end. Precision counts significant digits: with 3, 1234.5 comes out as 1.23e+03.
    const Eigen::IOFormat format(precision, 0, ", ", " ", " ", " ", "", "", ' ');
    std::ostringstream text;
    text << value.format(format);
    return QString::fromStdString(text.str());
}

QString valueText(const Eigen::Vector3d& value)
{
    return vectorText(value, 3);
}

QString valueText(const Eigen::Vector4d& value)
{
    return vectorText(value, 4);
}

QString valueText(const std::unique_ptr<Spline>& spline)
{
    if (!spline)
        return {};
    return QString("Spline with %1 points").arg(qulonglong(spline->getPoints().size()));
}

// Meshes, point clouds, images and graphs are shown by the views, not described in the table.
template <class Object>
QString valueText(const std::unique_ptr<Object>&)
{
    // A non-template overload wins over this template when both match equally well, so splines
    // still get their point count. A new pointer kind has an empty cell unless it gets its own
    // overload.
    return {};
}
}    // namespace

template <class T>
KeyValueStoreTableModel<T>::KeyValueStoreTableModel(DisplayWidgetMulti* displayWidget, Store* store,
                                                    AnatomicalStructureCollection* collection, QWidget* parent)
    : StoreTableModelBase(displayWidget, collection, parent)
    , m_store(store)
{
}

template <class T>
KeyValueStoreTableModel<T>::~KeyValueStoreTableModel() = default;

template <class T>
void KeyValueStoreTableModel<T>::setStore(Store* store)
{
    m_store = store;
    reset();
}

template <class T>
int KeyValueStoreTableModel<T>::rowCount(const QModelIndex&) const
{
    return m_store ? int(m_store->size()) : 0;
}

template <class T>
std::pair<const std::string, typename KeyValueStoreTableModel<T>::Entry>* KeyValueStoreTableModel<T>::entryAt(int row) const
{
    if (!m_store || row < 0)
        return nullptr;
    // The counter is compared before it is raised, so row 0 is the first pair and row 2 the third.
    // The walk is linear, and data() repeats it for each cell it looks up.
    int count = 0;
    for (auto& pair : *m_store)
        if (count++ == row)
            return &pair;
    return nullptr;
}

template <class T>
QVariant KeyValueStoreTableModel<T>::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != visibilityRole)
        return {};
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return {};
    auto* pair = entryAt(index.row());
    if (!pair)
        return {};
    const std::string& key = pair->first;
    Entry& entry = pair->second;
    switch (index.column())
    {
    case Key:
        // The roles other than display that get this far yield the raw key. setHidden() relies on
        // that, since a simplified key need not match a key in the store.
        return QString::fromStdString(role == Qt::DisplayRole ? Keys::simplifyKey(key) : key);
    case Value:
        if (role == visibilityRole)
            return {};
        return valueText(entry.value());
    case Visibility:
    {
        if (role != visibilityRole)
            return {};
        bool hidden = false;
        // The flag is read inside modify() rather than from attributes() because modify() is what
        // announces the entry. The callback has run by the time the flag is returned.
        entry.modify([&hidden](Properties& attributes) { hidden = readHiddenAttribute(attributes); });
        return hidden;
    }
    default:
        return {};
    }
}

template <class T>
bool KeyValueStoreTableModel<T>::setData(const QModelIndex& index, const QVariant& value, int)
{
    // The null store is caught here because rename() and setHidden() go on to use the store
    // without testing it themselves.
    if (!m_store || index.row() < 0 || index.column() < 0 || !index.model() || !value.isValid())
        return false;
    switch (index.column())
    {
    case Key:
        return rename(index.row(), value);
    case Visibility:
        return setHidden(index, value);
    default:
        return false;
    }
}

template <class T>
bool KeyValueStoreTableModel<T>::rename(int row, const QVariant& value)
{
    const std::string newKey = value.toString().trimmed().toStdString();
    if (newKey.empty())
    {
        Log::error(logCategory, "Key must be non-empty.");
        return false;
    }
    auto* pair = entryAt(row);
    if (!pair)
        return false;
    // A copy, because the string belongs to the entry that take() is about to remove.
    const std::string oldKey = pair->first;
    // This comes before the test for existing keys, which would otherwise report the entry's own
    // key as a clash.
    if (newKey == oldKey)
        return false;
    if (m_store->has(newKey))
    {
        Log::error(logCategory, "Key '" + newKey + "' exists already.");
        return false;
    }
    // Only the value travels through take(), so the attributes must be copied while the old entry
    // still exists.
    Properties attributes = pair->second.attributes();
    T moved = m_store->take(oldKey);
    Entry& entry = (*m_store)[newKey];
    if (!(entry = std::move(moved)))
    {
        // Only an entry that never held a value gets here; leave no empty entry behind.
        m_store->take(newKey);
        reset();
        return false;
    }
    entry.modify([&attributes](Properties& current) { current = attributes; });
    // Rows follow key order, so the entry may land elsewhere: with keys a, b and c, renaming a to
    // d moves it from row 0 to row 2.
    reset();
    return true;
}

template <class T>
bool KeyValueStoreTableModel<T>::setHidden(const QModelIndex& index, const QVariant& value)
{
    const QModelIndex keyCell = index.model()->index(index.row(), Key, index.parent());
    const std::string key = keyCell.data(Qt::ToolTipRole).toString().trimmed().toStdString();
    if (key.empty())
    {
        Log::error(logCategory, "Key must be non-empty.");
        return false;
    }
    // Tested before the subscript below, which is the same call rename() uses to create an entry;
    // an unknown key must not add one.
    if (!m_store->has(key))
    {
        Log::error("", "Key with key " + key + " does not exist in key-value store");
        return false;
    }
    const bool hidden = value.toBool();
    (*m_store)[key].modify([hidden](Properties& attributes) { attributes.setParam("hidden", hidden); });
    announceSelectionChange();
    return true;
}

template <class T>
const Properties* KeyValueStoreTableModel<T>::entryAttributes(const std::string& key) const
{
    // The tests run left to right, so the subscript is reached only for a key the store has.
    if (!m_store || !m_store->has(key) || !std::as_const(*m_store)[key].valid())
        return nullptr;
    return &std::as_const(*m_store)[key].attributes();
}

template <class T>
bool KeyValueStoreTableModel<T>::modifyEntryAttributes(const std::string& key,
                                                       const std::function<void(Properties&)>& change)
{
    if (!m_store || !m_store->has(key) || !(*m_store)[key].valid())
        return false;
    (*m_store)[key].modify(change);
    return true;
}

// The member bodies are visible only in this file, so each stored type needs a line here, matched
// by an extern one in the header; without it, users of that type fail to link.
template class KeyValueStoreTableModel<std::unique_ptr<Mesh>>;
template class KeyValueStoreTableModel<std::unique_ptr<PointCloud>>;
template class KeyValueStoreTableModel<Eigen::Vector3d>;
template class KeyValueStoreTableModel<std::unique_ptr<Spline>>;
template class KeyValueStoreTableModel<std::unique_ptr<SharedImageSet>>;
template class KeyValueStoreTableModel<Eigen::Vector4d>;
template class KeyValueStoreTableModel<std::unique_ptr<Graph>>;
}    // namespace Revududu::internal
