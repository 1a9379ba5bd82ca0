#pragma once

#include "platform/algo/Algorithm.h"
#include "processing/LabelName.h"

#include <memory>
#include <string>
#include <vector>

namespace Revududu
{
class ASCSet;
class AnatomicalStructureCollection;
class LabelDataComponent;
class SharedImageSet;
}    // namespace Revududu

namespace Revududu::AnatomicalStructureProcessing
{
/// Draws the meshes of a collection into a multi-label map: one unsigned 8-bit label image per
/// frame of a reference image set, on that frame's grid and with its matrix, and a label table
/// naming every value. Made with a collection set instead, frame i is drawn from collection i
/// of the set.
///
/// A label name is a structure identifier (the label covers every mesh of the structure) or an
/// identifier, a "/" and a mesh key (the one mesh), see LabelName. With a label table, exactly
/// its labels are drawn. Without one, the label "Background" is written at 0 and the structure
/// identifiers get the values 1, 2, … in order of first appearance (frame, then structure
/// index), coloured by the reference's table at that value, else the default palette, unless
/// the first mesh's first vertex carries a colour. Meshes are drawn structure by structure, in
/// key order, each with the first label (in ascending value order) that matches it; the last
/// mesh drawn wins where meshes overlap.
///
/// The run fails (status 1, error in the log) for an inconsistent label table, a collection set
/// with fewer collections than the reference has frames, a label value outside 0–255 that
/// matches a mesh, and a mesh the scan conversion gives no image for; the output then keeps
/// what was built so far. A successful run sets status 0.
///
/// The algorithm refers to its inputs and the label table, and owns none of them.
class ConvertToMultiLabelMap : public Algorithm
{
public:
    /// Without a label table, the first data component of the collection of exactly the type
    /// LabelDataComponent is used as one, when there is such a component.
    ConvertToMultiLabelMap(SharedImageSet& referenceImages, AnatomicalStructureCollection& collection,
                           const LabelDataComponent* labelTable = nullptr);
    /// As above, the label table taken from the set's first collection.
    ConvertToMultiLabelMap(SharedImageSet& referenceImages, ASCSet& collectionSet,
                           const LabelDataComponent* labelTable = nullptr);
    ~ConvertToMultiLabelMap() override;

    /// True when the list holds exactly two items: an image set, and a collection or, failing
    /// that, a collection set. With a non-null `out`, stores there a new algorithm on the first
    /// image set and that collection (or set), without label table; the caller owns it. A null
    /// `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;
    /// The label map (one image set of label modality with its LabelDataComponent), also after
    /// a failed run; empty before the first run and after an earlier take.
    OwningDataList takeOutput() override;

    SharedImageSet& referenceImages() const { return m_referenceImages; }
    /// The collection drawn into every frame, or null when a collection set was given.
    AnatomicalStructureCollection* collection() const { return m_collection; }
    /// The collection set drawn frame by frame, or null when a collection was given.
    ASCSet* collectionSet() const { return m_collectionSet; }
    /// The label table fixing the labels, or null when values are generated.
    const LabelDataComponent* labelTable() const { return m_labelTable; }

private:
    struct Label
    {
        int value;
        std::string name;
        LabelName parsed;
    };
    // The labels to draw, in ascending value order: the first that matches a mesh draws it.
    using Labels = std::vector<Label>;

    int frameCount() const;
    AnatomicalStructureCollection* frameCollection(int frame) const;
    bool takeGivenLabels(LabelDataComponent& output, Labels& labels) const;
    void generateLabels(LabelDataComponent& output, Labels& labels) const;
    static const Label* labelFor(const Labels& labels, const std::string& identifier, const std::string& key);
    bool labelsFitBytes(const Labels& labels) const;
    bool drawFrame(int frame, const Labels& labels);

    SharedImageSet& m_referenceImages;
    AnatomicalStructureCollection* m_collection = nullptr;
    ASCSet* m_collectionSet = nullptr;
    const LabelDataComponent* m_labelTable = nullptr;
    std::unique_ptr<SharedImageSet> m_output;
};
}    // namespace Revududu::AnatomicalStructureProcessing
