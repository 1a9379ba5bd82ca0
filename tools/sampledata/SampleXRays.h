#pragma once

#include "model/AnatomicalStructureCollection.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/Core>

#include <memory>

namespace Revududu::SampleData
{
/// Two perspective X-ray frames of the meshes of a collection: AP (looking along +y, rows
/// along +x) and lateral (looking along +x, rows along −y), each with the source 700 mm before
/// `centre` and the detector 1000 mm from the source, size × size pixels of `spacing` mm,
/// columns downwards along −z. The pixels are the path lengths (mm) through every mesh,
/// computed exactly on the CPU, over a smooth background; the geometry is the set's
/// XRayProjection component.
std::unique_ptr<SharedImageSet> xrayFramesOf(const AnatomicalStructureCollection& collection,
                                             const Eigen::Vector3d& centre, int size, double spacing);

/// Turns every structure about the centre of its first mesh by its own random angles about the
/// x, y and z axes and shifts it by its own random distances along them, each within
/// ±maximum (degrees, mm), drawn from `seed`.
void perturbStructures(AnatomicalStructureCollection& collection, double maximum, unsigned seed);
}    // namespace Revududu::SampleData
