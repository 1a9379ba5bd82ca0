#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class AnatomicalStructureCollection;
}

namespace RivizedPlugin
{
/// The style-sheet inspector of one collection: lets the user look at and edit the style sheets
/// of the collection's display options through its controller. It refers to the collection and
/// does not own it.
///
/// The inspector's configuration (the collection's style sheets) arrives with the style-sheet
/// editor; until then compute() fails (status Error) with one error message.
class InspectStyleSheetsAlgorithm : public Revududu::Algorithm
{
public:
    explicit InspectStyleSheetsAlgorithm(Revududu::AnatomicalStructureCollection& collection);
    ~InspectStyleSheetsAlgorithm() override;

    /// True when the list holds exactly one item and it is a collection. With a non-null `out`,
    /// stores there a new inspector of that collection (the caller owns it); a null `out` only
    /// tests.
    static bool createCompatible(Revududu::DataList data, Revududu::Algorithm** out);

    void compute() override;

    Revududu::AnatomicalStructureCollection& collection() const { return m_collection; }

private:
    Revududu::AnatomicalStructureCollection& m_collection;
};
}    // namespace RivizedPlugin
