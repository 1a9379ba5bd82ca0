#pragma once

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <vector>

class QMenu;

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;
class ExpandableGroupBox;
class MainWindowBase;
class PropertiesWidget;
class SignalConnection;
}    // namespace Revududu

namespace Revududu::internal
{
/// The floating editor of a structure's attributes behind the structure menu's "Inspect
/// properties": a frameless window (hidden until first used, hidden again by its close button)
/// holding a property editor. Every edit writes the whole edited set into the attributes of
/// the structure last inspected, then emits its collection's change and selection signals.
///
/// The link to that structure is dropped, and the window hidden, when the structure leaves its
/// collection or the collection is destroyed: edits then write nothing.
class ASPropertiesBox : public QObject
{
public:
    ASPropertiesBox();
    ~ASPropertiesBox() override;

    /// The structure menu entry: adds "Inspect properties", which shows the structure's
    /// attributes in the box next to the menu and links the box to the structure.
    void viewModifyAttributes(QMenu* menu, AnatomicalStructure& structure, AnatomicalStructureCollection& collection,
                              MainWindowBase* mainWindow);

    ExpandableGroupBox& box() const { return *m_box; }
    PropertiesWidget& propertiesWidget() const { return *m_widget; }
    /// Whether edits go to a structure now.
    bool isLinked() const { return bool(m_link); }

private:
    void inspect(QMenu* menu, AnatomicalStructure& structure, AnatomicalStructureCollection& collection);
    void unlink();
    void writeBack(AnatomicalStructure& structure, AnatomicalStructureCollection& collection);

    std::unique_ptr<ExpandableGroupBox> m_box;
    PropertiesWidget* m_widget;
    QMetaObject::Connection m_link;
    /// Watches of the linked structure's collection; cut with the link.
    std::vector<std::shared_ptr<SignalConnection>> m_watches;
};
}    // namespace Revududu::internal
