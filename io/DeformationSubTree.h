#pragma once

#include "io/UnreadContent.h"
#include "model/AnatomicalStructureDeformation.h"
#include "transforms/ScaledIso3.h"
#include "platform/core/Properties.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Revududu
{
class DataList;
class OwningDataList;

/// One structure deformation as a group of a structure sub-tree ("deformation_" + key).
///
/// The global similarity ("scale", "translation", "orthogonal", "center" when it has one), one
/// "mesh_deformation_" + key group per mesh part (its similarity and, when it has them,
/// "nonlinear" displacements), "image_deformation" for the dense part (its similarity and the
/// data-list indices of its displacement fields, "pointDeformationIndex" and
/// "inversePointDeformationIndex"), and "attributes".
///
/// The rest of a deformation is written under names that readers of that layout pass over:
/// "pointcloud_deformation_", "graph_deformation_" and "spline_deformation_" + key groups laid
/// out as the mesh ones, a "keypoint_displacements" group ("Names", "Positions",
/// "Displacements"), and "restoreAttributes", which says that "attributes" holds the entry's
/// attributes to read back. A group without them reads as that layout always read: without
/// those parts and without attributes.
namespace ASCRevududuFileUtils::detail
{
/// The groups of the tree whose names start with `prefix`, the first of every name only, in the
/// tree's order, each with the rest of its name.
std::vector<std::pair<std::string, const Properties*>> groupsWithPrefix(const Properties& tree, std::string_view prefix);

/// What the reader of a deformation group uses: the rest is kept unread and written back.
const UnreadSchema& deformationSchema();

/// Sets "scale", "translation", "orthogonal" and, only when there is a centre, "center".
void writeScaledIso3(const ScaledIso3& transform, Properties& group);
/// The identity without a centre, with each of the four fields the group holds read into it;
/// the names of fields it holds that cannot be read are appended to `unreadable`.
ScaledIso3 readScaledIso3(const Properties& group, std::vector<std::string>& unreadable);

/// Fills the group. Displacement fields present in the dense part (none is computed) are
/// appended to `dataList` as image sets that share the field's image; `keepAlive` owns those
/// sets.
void writeDeformation(const AnatomicalStructureDeformation& deformation, const Properties& attributes,
                      Properties& group, DataList& dataList, OwningDataList& keepAlive);

struct LoadedDeformation
{
    AnatomicalStructureDeformation deformation;
    /// The entry's attributes, when the group keeps them.
    std::optional<Properties> attributes;
    /// What the group holds and the deformation goes without, and why ("displacement field",
    /// "\"pointDeformationIndex\" 7 names no image set of the block with an image"; "similarity",
    /// "\"scale\" cannot be read").
    std::vector<std::pair<std::string, std::string>> unread;
};
/// Reads a group; displacement fields share the images of the image sets their indices name,
/// which stay in `dataList`. An index that names no image set with an image gives no field,
/// and displacements that cannot be read give none; both are listed as unread, as are fields of
/// a similarity and a "restoreAttributes" that cannot be read (the identity's value and no
/// attributes take their place) and keypoint displacements whose lists are not one per name.
/// Parameters and groups nothing reads are not its business (deformationSchema()).
LoadedDeformation readDeformation(const Properties& group, const OwningDataList& dataList);
}    // namespace ASCRevududuFileUtils::detail
}    // namespace Revududu
