#pragma once

#include <string>
#include <vector>

namespace Revududu
{
class AnatomicalStructureCollection;

/// What of a collection a collection archive leaves behind, one line per structure or mesh
/// naming it and the kinds of objects ("The archive does not keep the keypoints and planes of
/// structure "L1"; ..."), so that nobody takes an archive for the whole collection: the stores
/// an archive does not carry (keypoints, planes, splines, point clouds, graphs, deformations,
/// and every store of the collection itself), and with `withMeshes`, the parts of meshes that
/// STL does not hold (face labels, colours). Empty when the archive keeps everything.
std::vector<std::string> archiveLeftOut(const AnatomicalStructureCollection& collection, bool withMeshes);
}    // namespace Revududu
