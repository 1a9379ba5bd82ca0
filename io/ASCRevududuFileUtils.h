#pragma once

#include "io/UnreadContent.h"
#include "model/KeyValueStore.h"

#include <string>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;
class ASCDisplayOptions;
class DataList;
class DependentKeypoint;
class OwningDataList;
class Properties;

/// Structures in the host's container file: each structure (and a collection's own objects)
/// is one sub-tree of the file's property tree, its image sets, meshes, point clouds, graphs
/// and displacement fields elements of the file's data list, named there by their index.
///
/// Sub-tree layout: the groups "keypoints", "planes", "splines", "images", "meshes",
/// "pointclouds" and "graphs", each listing its keys under "Names" with "Values" (points,
/// plane coefficients), "_" + key (spline points) or "Indexes" (data-list positions) and one
/// "Attributes_" + number group per entry; "serializationID"; the structure's "attributes" and
/// "parameters"; "Matrix" (to world); one "deformation_" + key group per structure deformation.
/// Everything is in world coordinates (mm), as the stores hold it.
namespace ASCRevududuFileUtils
{
/// Writes the structure into `properties` and appends its data objects to `dataList` (which
/// only refers to them: the stores keep them). Image sets made for displacement fields go to
/// `keepAlive`, which must live until the file is written. Mesh attribute copies without a
/// "color" of their own get the colour the collection's display style gives the mesh, marked
/// by "color_is_from_deprecation_layer". A matrix that mirrors is written as it is, with an
/// error logged. Entries without a value are written too (an unset keypoint as NaN, a spline
/// entry without a spline as "_" + key of no value, an object entry as an index naming an
/// empty slot). The structure's unread content goes back in its place; for a collection, the
/// groups of it that stood beside the structures' groups are left to the block
/// (detail::placeUnreadGroups).
void saveAnatomicalStructure(DataList& dataList, const AnatomicalStructure& structure, Properties* properties,
                             const AnatomicalStructureCollection& collection, OwningDataList& keepAlive);

/// Fills `structure` from a sub-tree, taking its data objects out of `dataList` (their slots
/// are left empty, so other indices stay valid). Legacy object keys are mapped to the standard
/// keys (a legacy key beside its standard key: the later one overwrites the value), the
/// colours the writer added from the display style are dropped again, and meshes with
/// half-edge colours get face labels from their red channel. Entries the writer stores without
/// a value come back as entries without a value. Tolerant: what is missing or damaged is
/// skipped, and what the sub-tree holds that is left out so (entries, the matrix, parts of
/// deformations) is reported to the container file being read
/// (RevududuFile::reportDroppedPart), named after the structure: "structure " + `name` and its
/// identifier, or "its own" for a collection's own objects. An index that names a block of a
/// type no plug-in reads ends its group as one naming another kind does, with a warning instead:
/// the block is intact, and the collection keeps it. What it holds intact that nothing reads
/// (groups and parameters of other writers, attributes of groups and parameters) goes to the
/// structure's unreadContent(), with warnings naming it (the first few parts, the rest
/// counted). False, with an error, only for a null `properties` or `structure`, and for a
/// missing "keypoints" group when `requireKeypoints`; `name` serves in messages.
bool loadSingleAnatomicalStructure(OwningDataList& dataList, AnatomicalStructure* structure,
                                   const Properties* properties, const std::string& name, bool requireKeypoints);

namespace detail
{
/// Which slots of the block's data list are empty before anything is taken out of it: those
/// the writer left empty for entries without an object (and those of blocks the file could not
/// read, which it reported).
std::vector<bool> emptySlotsOf(const OwningDataList& dataList);
/// loadSingleAnatomicalStructure() for one of several sub-trees that share the data list: an
/// index naming a slot of `emptySlots` gives an entry without an object, one naming a slot
/// that an earlier sub-tree emptied by taking its object is reported.
bool loadStructureOfBlock(OwningDataList& dataList, const std::vector<bool>& emptySlots, AnatomicalStructure* structure,
                   const Properties* properties, const std::string& name, bool requireKeypoints);
}    // namespace detail

/// Writes the dependent keypoints as "nDepKeypoints" and one "depKeypoint" + i group per entry
/// (its "name" and the keypoint's own configuration), in key order; attributes are not kept.
void saveDependentKeypoints(const KeyValueStore<DependentKeypoint>& store, Properties& properties);
/// Reads what saveDependentKeypoints wrote into the store (keys as stored). False, with an
/// error, when the count or an announced group is missing; entries read before stay.
bool loadDependentKeypoints(KeyValueStore<DependentKeypoint>& store, const Properties& properties);

/// Brings display options of an older file ("version" 1 or below) to the current layout: the
/// sheet "Revududu System Hidden Attributes" goes last, so that it is combined last, and
/// "version" becomes 2. Newer options are left alone.
void updateASCDisplayOptions(ASCDisplayOptions& options);
}    // namespace ASCRevududuFileUtils
}    // namespace Revududu
