#pragma once

#include "platform/data/DataLink.h"

namespace Revududu
{
/// A link that keeps the selection and the focus of its elements equal: when one element's
/// selection changes, the others take it over, each announcing its own change once; the
/// element that changed hears nothing back. An element that joins takes the selection of the
/// first element. Elements that have no selection (that are not Selectable) are listed but
/// left alone.
class LinkSelection : public DataLink
{
public:
    explicit LinkSelection(const DataList& data);

protected:
    void onAdded(Data* data) override;
    void onRemoved(Data* data) override;

private:
    void couple(Data* data);
    void onSelectionChanged(Data* changed);

    bool m_propagating = false;
};
}    // namespace Revududu
