#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"

#include <memory>
#include <vector>

namespace Revududu
{
class AnatomicalStructureCollection;

/// Merges collections: with two or more, copies the structures of every later collection into
/// the first (or into a copy of it); with one, joins groups of its structures (spine, ribs,
/// lungs, sacrum) into one structure each, combining their meshes, point clouds and images key
/// by key, and what each kept unread from a file, which a save writes back
/// (ASCRevududuFileUtils::joinUnreadContent: what cannot go on is named in a warning). Everything
/// else the joined structures held (keypoints, planes, splines, graphs, deformations,
/// attributes, matrices) is dropped: one key's keypoints from 25 vertebrae have no meaningful
/// combination.
///
/// The algorithm refers to the collections and owns none of them; they must outlive it. In the
/// copy mode it owns its output until takeOutput().
class MergeASCAlgorithm : public Algorithm
{
public:
    explicit MergeASCAlgorithm(std::vector<AnatomicalStructureCollection*> collections);
    ~MergeASCAlgorithm() override;

    /// True when the list holds at least one collection (other data are ignored) and, when it
    /// holds exactly one, that one is a GenericASC. With a non-null `out`, stores there a new
    /// algorithm on all the collections in list order (the caller owns it); a null `out` only
    /// tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    /// Without input only logs an error (status unchanged); otherwise ends with Success, also
    /// when nothing was merged or joined.
    void compute() override;
    /// The merged copy as the only item, handed over; empty in the in-place mode.
    OwningDataList takeOutput() override;

    const std::vector<AnatomicalStructureCollection*>& collections() const { return m_collections; }

    Parameter<bool> inPlace{"inPlace", false, this};
    Parameter<bool> mergeSpine{"mergeSpine", false, this};
    Parameter<bool> mergeRibs{"mergeRibs", false, this};
    Parameter<bool> mergeLungs{"mergeLungs", false, this};
    Parameter<bool> mergeSacrum{"mergeSacrum", false, this};

private:
    std::vector<AnatomicalStructureCollection*> m_collections;
    std::unique_ptr<AnatomicalStructureCollection> m_output;
};
}    // namespace Revududu
