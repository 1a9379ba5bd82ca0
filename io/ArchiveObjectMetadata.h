#pragma once

#include "platform/core/Properties.h"

#include <memory>
#include <string>

namespace Revududu
{
class Mesh;
class SharedImageSet;

/// What a collection archive keeps of a mesh or an image set in the object's metadata group
/// because its file has no place for it, written on export and given back on import.
namespace ArchiveObjectMetadata
{
/// A mesh's vertices that no face uses, in world coordinates ("looseVertices"): STL holds
/// triangles only.
void describeMesh(Properties& group, const Mesh& mesh);
/// Adds the vertices the group lists to a mesh read from STL (in world coordinates, as such a
/// mesh is); false, changing nothing, when the list is not one of finite positions.
bool restoreMesh(Mesh& mesh, const Properties& group);

/// An image set's modality ("modality"), which of its frames have their spacing in mm ("metric",
/// one flag per frame) and its frame count ("frames"): NIfTI has no place for the first two,
/// and a set without frames has no file.
void describeImageSet(Properties& group, const SharedImageSet& images);
/// Gives an image set read from NIfTI the modality and metric flags the group holds; a value
/// that names no modality, or flags that are not one per frame, are passed over.
void restoreImageSet(SharedImageSet& images, const Properties& group);
/// The set the group describes when it has no file because it has no frames; null otherwise.
std::unique_ptr<SharedImageSet> imageSetWithoutFile(const Properties& group);

/// Why STL cannot hold one of the mesh's vertices, naming it, or empty: binary STL stores
/// single-precision numbers, and the reader refuses corners that are not finite.
std::string unwritableVertex(const Mesh& mesh);
}    // namespace ArchiveObjectMetadata
}    // namespace Revududu
