#pragma once

#include "model/ContentType.h"

#include <Eigen/Core>

#include <cstdint>
#include <string>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;
}

/// The objects of a structure seen uniformly as lists of points in world coordinates (mm), so
/// that deformations and registrations can fit, move and write back any kind of object alike.
namespace Revududu::RivizedPluginUtils
{
/// Appends the points of the object stored under `key` in the store of `type` to `points`,
/// behind the points already there, and returns how many it appended (0 when there is no such
/// object, or for a kind without points):
/// - Meshes, PointClouds, Graphs: every vertex, point or node (in node order), mapped by the
///   object's matrix to world;
/// - Keypoints: the stored position; Splines: the control points, as stored;
/// - Images: getRandomLabelCoords of the set's current image, with fraction 0.001;
/// - Planes, Deformations and other values: nothing, without looking at the store.
/// An entry that never received a valid value counts as missing. The vector grows once per
/// call to its final size.
std::int64_t appendObject(const AnatomicalStructure& structure, const std::string& key,
                          RivizedPlugin::ContentType type, std::vector<Eigen::Vector3d>& points);

/// The points appendObject() gives, in a new vector.
std::vector<Eigen::Vector3d> getObjectAsVector(const AnatomicalStructure& structure, const std::string& key,
                                               RivizedPlugin::ContentType type);

/// Writes world points back into the object stored under `key`, the inverse of
/// getObjectAsVector(): transforming an object's point list and writing it back moves the
/// object. Nothing changes, and no entry is created, when the key is missing or:
/// - Keypoints: unless exactly one point is given; it is assigned through the store, which
///   refuses a point with a NaN component (logging its error) and keeps the old one;
/// - Meshes, PointClouds, Graphs: unless there is exactly one point per vertex, point or node;
///   the points are mapped into the object's frame by the inverse of its matrix to world and
///   written in one update (meshes and clouds) or one node visit (graphs);
/// - Splines: any number of points; the spline is replaced by one through these control points
///   (closed as the old one was), which the store announces as a modification;
/// - Images, Planes, Deformations and other values: never.
/// Meshes, clouds and graphs are changed inside their entries: the store announces nothing.
void setObjectFromVector(AnatomicalStructure& structure, const std::string& key, RivizedPlugin::ContentType type,
                         const std::vector<Eigen::Vector3d>& points);
}    // namespace Revududu::RivizedPluginUtils
