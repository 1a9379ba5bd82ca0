#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;
class Properties;

/// What of a collection a collection archive leaves behind, one line per structure or mesh
/// naming it and the kinds of objects ("The archive does not keep the keypoints and planes of
/// structure "L1"; ..."), so that nobody takes an archive for the whole collection: the stores
/// an archive does not carry (keypoints, planes, splines, point clouds, graphs, deformations,
/// and every store of the collection itself), and with `withMeshes`, the parts of meshes that
/// STL does not hold (face labels, colours). What the file a structure or the collection came
/// from held and nothing reads that the archive does not keep (`keptLeftOut`, of each of them:
/// ArchiveKeptContent::writeBack()), which a container file writes back, gets a line of its own
/// naming the first few parts as the open named them and counting the rest ("The archive does
/// not keep the content of structure "L1" kept unread: group "peer"; ..."), and so do the
/// collection's own (its blocks of types no plug-in reads among them) and the file's own
/// properties kept unread, when given. Of each kind (stores, content kept unread, parts of
/// meshes) the first few owners get a line each and the rest one line together ("The archive
/// does not keep the keypoints of 1,995 more structures; ..."), so that a collection of any
/// size gives a screenful. Empty when the archive keeps everything.
std::vector<std::string> archiveLeftOut(
    const AnatomicalStructureCollection& collection, bool withMeshes, const Properties* fileProperties,
    const std::function<const std::vector<std::string>&(const AnatomicalStructure&)>& keptLeftOut);
}    // namespace Revududu
