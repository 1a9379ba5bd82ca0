#pragma once

#include "registration/AffineLinearFit.h"
#include "registration/ICPUtils.h"
#include "registration/PerObjectAffineLinearFit.h"

#include "deformation/ASCDeformation.h"

namespace Revududu
{
class AnatomicalStructureCollection;
}

namespace Revududu::ASCRegistrationMethods::ICPUtils
{
/// The collection deformation that carries the objects behind the moving-side point sets of
/// `paired` to where their fitted transforms take them (world coordinates, mm).
///
/// With AffineLinearFit one transform is fitted to all correspondences (point k of moving set i
/// onto point k of fixed set i); with PerObjectAffineLinearFit one per pair. Then, per structure
/// identifier of the moving sets, the first structure of `collection` with it gets one pointwise
/// deformation per treated object: for a structure with a single point set, every mesh, point
/// cloud, keypoint, spline and graph under the set's key; with several sets, the set's own
/// object. The common linear part moves up into each structure's global part and then into the
/// collection's linear part. Identifiers that `collection` lacks add nothing. The collection
/// is read, not changed.
template <class Fit>
ASCDeformation fitDeformation(Fit& fit, const AnatomicalStructureCollection& collection,
                              const PairedPointsWithMetadataVector& paired);

extern template ASCDeformation fitDeformation(AffineLinearFit<DeformationModel::FullAffine>&,
                                              const AnatomicalStructureCollection&,
                                              const PairedPointsWithMetadataVector&);
extern template ASCDeformation fitDeformation(PerObjectAffineLinearFit<DeformationModel::FullAffine>&,
                                              const AnatomicalStructureCollection&,
                                              const PairedPointsWithMetadataVector&);
}    // namespace Revududu::ASCRegistrationMethods::ICPUtils
