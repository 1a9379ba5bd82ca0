#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"

#include <memory>
#include <optional>

namespace Revududu
{
class AnatomicalStructureCollection;
class GenericASC;
class LabelDataComponent;
class Mesh;
class SharedImageSet;
}    // namespace Revududu

namespace Revududu::AnatomicalStructureProcessing
{
/// Turns a label map (an unsigned 8-bit image set of the label modality) into structures with
/// one mesh per label, added to a given collection or to a new GenericASC.
///
/// Every label of the label table except "Background" is extracted as a surface (the host's
/// LabelToMeshAlgorithm) and stored in the structure its name gives, under the key it gives
/// (see LabelName: "L1" is the structure L1, "L1/Body" the key Body of it; with more than one
/// "/" the last part is the key). A label without key part goes under the key of the
/// structure's only mesh, else under "Revududu.Segmentation". A stored mesh without "color"
/// attribute gets the label's colour. With "addMissing" on, an empty structure is added for
/// every label name (in full, "Background" too) that names no structure afterwards.
///
/// The run fails (status 1, error in the log) without a label table, for a name met twice in
/// it, when the surface extraction fails and when the target refuses a new structure; what was
/// added until then stays. Label values beyond 0–255 cannot occur in the map: they are skipped
/// with a warning. A successful run sets status 0.
///
/// The algorithm refers to the label map, the collection and the label table and owns none of
/// them.
class GenericASCFromMultiLabelMap : public Algorithm
{
public:
    /// `target` may be null: the conversion then makes a new collection. Without a label table
    /// the label map's own is used (its first data component of exactly the type
    /// LabelDataComponent).
    GenericASCFromMultiLabelMap(SharedImageSet& labelMap, AnatomicalStructureCollection* target,
                                const LabelDataComponent* labelTable = nullptr);
    ~GenericASCFromMultiLabelMap() override;

    /// True when the list holds one or two items, exactly one image set of the label modality,
    /// whose first image has unsigned 8-bit pixels, and at most one collection. With a non-null
    /// `out`, stores there a new algorithm on that label map and the collection (or none); the
    /// caller owns it. A null `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;
    /// The collection made by the last run without target (also after a failure); empty when the
    /// run worked on a given collection.
    OwningDataList takeOutput() override;

    /// The label value a mesh of the surface extraction stands for: the first value (not
    /// negative) of the label map's own table whose label is named like the mesh, else the
    /// number after the first five characters of the mesh name (the extraction names its meshes
    /// "Label" and the value). None, with an error in the log, when that is not a decimal int.
    static std::optional<int> meshLabelValue(const Mesh& mesh, const SharedImageSet& labelMap);

    SharedImageSet& labelMap() const { return m_labelMap; }
    AnatomicalStructureCollection* target() const { return m_target; }

    /// After the conversion, add an empty structure for every label that has none.
    Parameter<bool> addMissing{"addMissing", true, this};

private:
    SharedImageSet& m_labelMap;
    AnatomicalStructureCollection* m_target;
    const LabelDataComponent* m_labelTable;
    std::unique_ptr<GenericASC> m_output;
};
}    // namespace Revududu::AnatomicalStructureProcessing
