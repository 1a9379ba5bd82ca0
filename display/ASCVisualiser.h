#pragma once

#include "display/AnatomicalStructureVisualiserBase.h"
#include "display/KeyValueStoreVisualiserParent.h"
#include "platform/core/NotCopyable.h"
#include "platform/core/SignalReceiver.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;
class AnatomicalStructureVisualiser;
class GlObject;

/// The on-screen counterpart of one anatomical structure collection: a structure visualiser
/// for the collection's own objects and one for each structure, all shown in the same set of
/// views and styled from the collection's display options.
///
/// The display handler fills the view set and, right after construction, calls onAdd() for
/// every structure already in the collection; from then on the visualiser follows structures
/// being added (built and styled at once) and removed (taken out of every view). Everything
/// else that changes how the collection looks reaches it as an updateAll() from the handler.
///
/// Each structure has exactly five pseudo-classes, one from each pair "focus"/"!focus",
/// "selected"/"!selected", "any-selected"/"!any-selected", "is2d"/"!is2d", and "!projective".
/// "selected" reads the collection's selection with Selection::EmptyIfNone: when nothing is
/// selected, no structure is. The collection's own objects are asked for as the structure at
/// index -1, so they have the focus exactly while no structure has it.
///
/// The collection must outlive the visualiser; after the destructor no GL object of the
/// collection is in any view. One thread at a time.
class ASCVisualiser : public KeyValueStoreVisualiserParent<AnatomicalStructureCollection>,
                      public SignalReceiver,
                      public Utils::NotCopyable
{
public:
    /// Shows the collection's own objects in no view yet; structures come through onAdd().
    explicit ASCVisualiser(AnatomicalStructureCollection& collection);
    ~ASCVisualiser() override;

    /// The views the collection is shown in; the display handler changes the set.
    std::set<GlView*>& views() override { return m_views; }
    const std::set<GlView*>& views() const { return m_views; }
    AnatomicalStructureCollection& as() override { return m_collection; }
    /// The collection's data components, where its display options live.
    DataComponentList& dataComponents() override;
    /// No structure named: the empty set.
    std::set<std::string> pseudoClasses() override { return {}; }
    /// The five pseudo-classes of the structure (the collection itself included) now.
    std::set<std::string> pseudoClasses(const AnatomicalStructure& structure) const;
    /// Restyles every structure (by address), then the collection's own objects.
    void updateAll() override;
    /// Builds the structure's visualiser, with its objects in every view, and styles it. A
    /// structure shown already is first taken out of every view and its visualiser replaced.
    virtual void onAdd(AnatomicalStructure* structure);

    /// Takes the structure's objects and images out of every view and forgets it; nothing for a
    /// structure not shown.
    void removeAnatomicalStructureVisualiser(AnatomicalStructure& structure);
    /// Puts every object into the given views (the view set stays as it is).
    void addToViews(std::set<GlView*> views);
    /// Takes every object and image out of the given views (the view set stays as it is).
    void removeFromViews(std::set<GlView*> views);
    /// Takes one GL object out of every view of the set.
    void removeFromViews(GlObject* object);

    /// The visualiser of each structure shown, by address.
    const std::map<AnatomicalStructure*, std::unique_ptr<AnatomicalStructureVisualiserBase>>& structureVisualisers() const
    {
        return m_structureVisualisers;
    }
    /// The visualiser of the collection's own objects.
    AnatomicalStructureVisualiser& ownVisualiser() { return *m_own; }

private:
    std::map<AnatomicalStructure*, std::unique_ptr<AnatomicalStructureVisualiserBase>> m_structureVisualisers;
    AnatomicalStructureCollection& m_collection;
    std::unique_ptr<AnatomicalStructureVisualiser> m_own;
    std::set<GlView*> m_views;
};
}    // namespace Revududu
