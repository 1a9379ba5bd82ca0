#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace Revududu
{
class AnatomicalStructureCollection;
class DisplayWidgetMulti;
class ExpandableGroupBox;
class Properties;
class PropertiesWidget;
}    // namespace Revududu

namespace Revududu::internal
{
/// What the seven store tables share, whatever they store: the columns "Key", "Value" and
/// "Visibility", the editable key column, the error messages and the floating properties box
/// in which the attributes of one entry (the inspected key) are shown and edited.
///
/// The box is a frameless window of its own, hidden until inspect() shows it; it lives as long
/// as the model. Every edit in it writes the box's whole attribute set back into the entry
/// under the inspected key in the model's current store, then emits the collection's selection
/// signal; when that key is gone (renamed, removed, or the model pointed at another store) an
/// edit writes nothing.
class StoreTableModelBase : public QAbstractTableModel
{
public:
    enum Column
    {
        Key,
        Value,
        Visibility,
        ColumnCount
    };

    ~StoreTableModelBase() override;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    /// Only the key column is editable through a view; the visibility delegate sets column 2
    /// directly.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// Makes attached views read every row again; owners call it after they changed the store
    /// behind the model's back.
    void reset();

    /// Shows the box with the attributes of the entry under the key, titled after the key, at
    /// `position` (global), and makes the key the inspected one. False, and nothing shown, when
    /// the store holds no entry under the key.
    bool inspect(const std::string& key, const QPoint& position);

    DisplayWidgetMulti* displayWidget() const { return m_displayWidget; }
    AnatomicalStructureCollection* collection() const { return m_collection; }
    ExpandableGroupBox& propertiesBox() const { return *m_propertiesBox; }
    PropertiesWidget& propertiesWidget() const { return *m_propertiesWidget; }
    const std::string& inspectedKey() const { return m_inspectedKey; }
    void setInspectedKey(const std::string& key) { m_inspectedKey = key; }

protected:
    StoreTableModelBase(DisplayWidgetMulti* displayWidget, AnatomicalStructureCollection* collection, QWidget* parent);

    /// The attribute set of the entry under the key in the current store, or null; creates
    /// nothing.
    virtual const Properties* entryAttributes(const std::string& key) const = 0;
    /// Edits the attribute set of the entry under the key (announced by the store as a
    /// modification); false, and nothing done, when there is no such entry.
    virtual bool modifyEntryAttributes(const std::string& key, const std::function<void(Properties&)>& change) = 0;

    /// The collection's selection signal, when the model has a collection.
    void announceSelectionChange() const;

private:
    void writeBackProperties();

    DisplayWidgetMulti* m_displayWidget;
    AnatomicalStructureCollection* m_collection;
    std::unique_ptr<ExpandableGroupBox> m_propertiesBox;
    PropertiesWidget* m_propertiesWidget;
    std::string m_inspectedKey;
};
}    // namespace Revududu::internal
