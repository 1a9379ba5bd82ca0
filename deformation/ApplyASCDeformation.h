#pragma once

#include "platform/algo/Algorithm.h"

namespace Revududu
{
class AnatomicalStructureCollection;
class SharedImageSet;

/// Warps an image set by the deformation that carries a second collection onto a first one:
/// the image content moves from the first collection's structures to the corresponding
/// structures of the second (world coordinates, mm).
///
/// Offered for exactly one image set and exactly two collections. The algorithm refers to its
/// three inputs and owns none of them. Its computation arrives with the deformations subsystem;
/// until then compute() fails (status Error) with one error message.
class ApplyASCDeformation : public Algorithm
{
public:
    ApplyASCDeformation(SharedImageSet& imageSet, AnatomicalStructureCollection& firstCollection,
                        AnatomicalStructureCollection& secondCollection);
    ~ApplyASCDeformation() override;

    /// True when the list holds exactly one image set and exactly two collections (other data
    /// are ignored). With a non-null `out`, stores there a new algorithm on that image set, the
    /// first and the second collection (the caller owns it); a null `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void compute() override;

    SharedImageSet& imageSet() const { return m_imageSet; }
    AnatomicalStructureCollection& firstCollection() const { return m_firstCollection; }
    AnatomicalStructureCollection& secondCollection() const { return m_secondCollection; }

private:
    SharedImageSet& m_imageSet;
    AnatomicalStructureCollection& m_firstCollection;
    AnatomicalStructureCollection& m_secondCollection;
};
}    // namespace Revududu
