// The editor's own entries of the structure menu: "Copy to clipboard", "Mask structure" and
// "Set identifier" ("Inspect properties" is the attribute editor's).

#include "editor/ui/AdditionalFeatures.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/GenericAnatomicalStructure.h"
#include "model/KeyRegistry.h"
#include "model/KeyTree.h"
#include "platform/data/DataModel.h"
#include "platform/image/SharedImageSet.h"
#include "platform/ui/MainWindowBase.h"
#include "processing/MaskAnatomicalStructure.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <deque>
#include <utility>

namespace Revududu
{
namespace
{
/// Whether the structure is still one of the collection's: the menu may have stayed open
/// while it was taken out and destroyed.
bool isMember(AnatomicalStructureCollection& collection, AnatomicalStructure* structure)
{
    // The lookup gets only the address, and a negative index counts as not a member, so callers
    // have to ask this before they dereference the structure.
    return collection.anatomicalStructureIndex(structure) >= 0;
}
}    // namespace

// The entry is added for every structure. The text comes from describe() at the moment of the
// click, so it shows the structure as it is then, not as it was when the menu was built.
void ASCAlgorithmController::AdditionalFeatures::copyKey(QMenu* menu, AnatomicalStructure& structure,
                                                         AnatomicalStructureCollection& collection, MainWindowBase*)
{
    QAction* action = menu->addAction("Copy to clipboard");
    action->setShortcut(QKeySequence("Ctrl+C"));
    action->setStatusTip("Copy to clipboard");
    AnatomicalStructure* target = &structure;
    AnatomicalStructureCollection* owner = &collection;
    // With the action as context, the connection ends when the action is destroyed. The membership
    // test goes through the collection, so the collection has to outlive the action.
    QObject::connect(action, &QAction::triggered, action, [target, owner] {
        if (isMember(*owner, target))
            QGuiApplication::clipboard()->setText(QString::fromStdString(target->describe()), QClipboard::Clipboard);
    });
}

void ASCAlgorithmController::AdditionalFeatures::createMask(QMenu* menu, AnatomicalStructure& structure,
                                                            AnatomicalStructureCollection& collection,
                                                            MainWindowBase* mainWindow)
{
    // Only a structure with exactly one mesh gets the entry; with none, or with two, the menu
    // stays as it was.
    if (structure.meshes().size() != 1)
        return;
    QMenu* sub = menu->addMenu("Mask structure");
    // A collection outside the data model (or an editor without main window) has no group to
    // offer image sets from.
    DataGroup* group = mainWindow ? mainWindow->dataModel().getParent(&collection) : nullptr;
    // The submenu already exists here, so without a group it stays in the menu with no entries.
    if (!group)
        return;
    DataModel* dataModel = &mainWindow->dataModel();
    AnatomicalStructure* target = &structure;
    AnatomicalStructureCollection* owner = &collection;
    // The list is a snapshot: image sets that join the group while the menu is open get no entry.
    for (SharedImageSet* images : group->children().getAll<SharedImageSet>(DataKind::Image))
    {
        QAction* action = sub->addAction(QString::fromStdString(images->name()));
        QObject::connect(action, &QAction::triggered, action, [images, target, owner, dataModel] {
            // Both the structure and the image set may have gone since the menu was built, so each
            // is looked up by address before the lines below dereference it.
            if (!isMember(*owner, target) || !dataModel->contains(images))
                return;
            AnatomicalStructureProcessing::MaskAnatomicalStructure masking(*images, *owner);
            // The algorithm is given the whole collection and finds its structure by identifier.
            // That identifier is read at the click, so a change made while the menu was open is
            // respected.
            masking.identifier.setValue(target->identifier());
            // The mask attached to the image set is the result; the algorithm reports its own
            // errors.
            masking.compute();
        });
    }
}

void ASCAlgorithmController::AdditionalFeatures::setIdentifier(QMenu* menu, AnatomicalStructure& structure,
                                                               AnatomicalStructureCollection& collection,
                                                               MainWindowBase*)
{
    // Structures of another class get no submenu. The cast pointer is kept for the click, as the
    // handler needs the derived type to set the identifier.
    auto* generic = dynamic_cast<GenericAnatomicalStructure*>(&structure);
    if (!generic)
        return;
    QMenu* rootMenu = menu->addMenu("Set identifier")->addMenu("Revududu");

    KeyTree tree;
    tree.constructFromKeys(KeyRegistry::getRegistry());
    AnatomicalStructureCollection* owner = &collection;
    // Each queue entry pairs a node with the menu that takes its children. Working from the front
    // makes the walk breadth first, so a submenu is created before anything is put into it.
    std::deque<std::pair<KeyNode*, QMenu*>> pending{{tree.root(), rootMenu}};
    while (!pending.empty())
    {
        // The pair is copied out because pop_front destroys the element in the queue.
        auto [node, nodeMenu] = pending.front();
        pending.pop_front();
        // A tree without a root ends here and leaves the root menu empty.
        if (!node)
            continue;
        for (KeyNode* child : tree.children(node))
        {
            if (!child)
                continue;
            const std::string key = child->value();
            // A node with children becomes a submenu and has no action of its own. With the keys
            // a.b and a.c, a becomes a submenu holding the actions b and c.
            if (tree.children(child).empty())
            {
                QAction* action = nodeMenu->addAction(QString::fromStdString(KeyTree::lastKeyPart(key)));
                // The key is captured by value because the tree and its nodes are destroyed when
                // this method returns, before any click. The label shows just the last part, while
                // the whole key is what gets set.
                QObject::connect(action, &QAction::triggered, action, [generic, owner, key] {
                    if (isMember(*owner, generic))
                        generic->setIdentifier(key);
                });
            }
            else
                pending.emplace_back(child, nodeMenu->addMenu(QString::fromStdString(KeyTree::lastKeyPart(key))));
        }
    }
}
}    // namespace Revududu
