#pragma once

#include "platform/core/NotCopyable.h"
#include "platform/core/SignalReceiver.h"
#include "platform/data/DataList.h"

#include <vector>

namespace Revududu
{
/// A link between data elements of the data model (their poses, their selections, ...): it
/// lists the elements it couples, in the order they joined, each once. The link does not own
/// them; an element that is destroyed leaves the link by itself.
class DataLink : public SignalReceiver, private Utils::NotCopyable
{
public:
    /// A link over the non-null elements of the list, duplicates dropped.
    explicit DataLink(const DataList& data);

    const std::vector<Data*>& linkedData() const { return m_data; }
    bool contains(const Data* data) const;

    /// Adds an element; false when it is null or already linked.
    bool add(Data* data);
    /// Drops an element; false when it was not linked.
    bool remove(Data* data);

protected:
    /// Called after an element joined through add() and before an element leaves; link types
    /// couple and uncouple it here. The elements given to the constructor join before the
    /// derived part exists: a derived constructor couples them itself. Connections made with the
    /// link as receiver end with the link.
    virtual void onAdded(Data* data) {}
    virtual void onRemoved(Data* data) {}
    /// Index of a linked element, or -1.
    int indexOf(const Data* data) const;

private:
    std::vector<Data*> m_data;
};
}    // namespace Revududu
