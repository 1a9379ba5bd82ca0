#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/SignalReceiver.h"

namespace Revududu
{
class AnatomicalStructureCollection;
class ASCDisplayOptions;
}    // namespace Revududu

namespace RivizedPlugin
{
/// The style-sheet inspector of one collection: an algorithm that computes nothing and whose
/// configuration is the list of style sheets of the collection's display options (one
/// "StyleSheets" sub-tree per sheet, in list order, and no plain parameter). Configuring it
/// configures the display options. Its controller lets the user switch, edit and rewrite the
/// sheets.
///
/// It refers to the collection and does not own it; the display options are created when the
/// collection has none.
class InspectStyleSheetsAlgorithm : public Revududu::Algorithm, public Revududu::SignalReceiver
{
public:
    explicit InspectStyleSheetsAlgorithm(Revududu::AnatomicalStructureCollection& collection);
    ~InspectStyleSheetsAlgorithm() override;

    /// True when the list holds exactly one item and it is a collection. With a non-null `out`,
    /// stores there a new inspector of that collection (the caller owns it); a null `out` only
    /// tests.
    static bool createCompatible(Revududu::DataList data, Revududu::Algorithm** out);

    /// Configures the collection's display options from the tree.
    void configure(const Revududu::Properties* properties) override;
    /// The display options' configuration without its plain parameters: the sheets only.
    void configuration(Revududu::Properties* properties) const override;
    /// Nothing: the inspector works through its configuration.
    void compute() override;

    Revududu::AnatomicalStructureCollection& collection() const { return m_collection; }
    /// The collection's display options (created when missing).
    Revududu::ASCDisplayOptions& displayOptions() const;

private:
    Revududu::AnatomicalStructureCollection& m_collection;
};
}    // namespace RivizedPlugin
