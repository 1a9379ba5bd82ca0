#pragma once

#include "editor/ui/ASCAlgorithmController.h"

#include <QPointer>

#include <functional>
#include <vector>

class QMenu;

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;
class MainWindowBase;

namespace internal
{
class ASPropertiesBox;
}

/// The entries of the structure table's context menu after "Remove", one list per process:
/// other libraries add theirs with addMenuEntry(); the editor adds its own ("Copy to
/// clipboard", "Mask structure", "Inspect properties", "Set identifier") when the first
/// structure menu opens, so entries added before come first and entries added later last.
///
/// Not locked: add entries while the calling library starts, or on the user-interface thread.
class ASCAlgorithmController::AdditionalFeatures
{
public:
    /// Adds actions or sub-menus for the structure to the menu, or nothing.
    using MenuEntry =
        std::function<void(QMenu* menu, AnatomicalStructure& structure, AnatomicalStructureCollection& collection,
                           MainWindowBase* mainWindow)>;

    /// The process's list, made empty on first use.
    static AdditionalFeatures& instance();

    /// Appends a copy of the entry, which must be callable.
    void addMenuEntry(const MenuEntry& entry);
    const std::vector<MenuEntry>& menuEntries() const { return m_entries; }
    /// Appends the editor's own entries, the first time only.
    void populateMenuEntries();

    /// The attribute editor of "Inspect properties" now, or null (none made yet, or deleted
    /// with the application).
    internal::ASPropertiesBox* propertiesBox() const;

    /// "Copy to clipboard": the structure's description onto the clipboard.
    static void copyKey(QMenu* menu, AnatomicalStructure& structure, AnatomicalStructureCollection& collection,
                        MainWindowBase* mainWindow);
    /// "Mask structure", for a structure with exactly one mesh: one item per image set of the
    /// collection's group in the data model, masking every frame of it by the structure.
    static void createMask(QMenu* menu, AnatomicalStructure& structure, AnatomicalStructureCollection& collection,
                           MainWindowBase* mainWindow);
    /// "Set identifier", for a generic structure: the registered keys as a tree of sub-menus
    /// whose leaves rename the structure.
    static void setIdentifier(QMenu* menu, AnatomicalStructure& structure, AnatomicalStructureCollection& collection,
                              MainWindowBase* mainWindow);

private:
    AdditionalFeatures();
    ~AdditionalFeatures();

    /// The attribute editor, made anew when the application deleted the last one.
    internal::ASPropertiesBox& properties();

    std::vector<MenuEntry> m_entries;
    bool m_populated = false;
    QPointer<internal::ASPropertiesBox> m_propertiesBox;
};
}    // namespace Revududu
