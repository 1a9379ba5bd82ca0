#pragma once

#include <set>
#include <string>

namespace Revududu
{
class DataComponentList;
class GlView;

/// What the owner of store visualisers offers them: the views its objects are shown in, the
/// object whose stores are shown (P), the data components of the shown data element (where the
/// collection's display options live) and the pseudo-classes that hold for P now.
///
/// Store visualisers ask for views(), as(), dataComponents() and pseudoClasses(), never for
/// updateAll(), which restyles everything the owner shows.
template <class P>
class KeyValueStoreVisualiserParent
{
public:
    virtual ~KeyValueStoreVisualiserParent() = default;

    /// The views in which the owner's objects are shown now; may be empty.
    virtual std::set<GlView*>& views() = 0;
    virtual P& as() = 0;
    virtual DataComponentList& dataComponents() = 0;
    virtual std::set<std::string> pseudoClasses() = 0;
    virtual void updateAll() = 0;
};
}    // namespace Revududu
