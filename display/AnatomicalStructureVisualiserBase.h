#pragma once

#include "display/KeyValueStoreVisualiserParent.h"
#include "platform/core/SignalReceiver.h"

#include <set>

namespace Revududu
{
class AnatomicalStructure;
class GlView;

/// What the collection visualiser holds of each structure it shows: the parent of the
/// structure's store visualisers, which it can put into views and take out of them.
///
/// Neither operation changes which views the owner says it is shown in (views()); they only
/// move the GL objects. Both take the set by value, so a caller may pass the owner's own set
/// while the operation runs.
class AnatomicalStructureVisualiserBase : public SignalReceiver, public KeyValueStoreVisualiserParent<AnatomicalStructure>
{
public:
    ~AnatomicalStructureVisualiserBase() override = default;

    /// Adds every GL object to every given view.
    virtual void addToViews(std::set<GlView*> views) = 0;
    /// Takes the images out of the given slice views and every GL object out of every given
    /// view.
    virtual void removeFromViews(std::set<GlView*> views) = 0;
};
}    // namespace Revududu
