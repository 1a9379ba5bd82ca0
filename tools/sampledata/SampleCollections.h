#pragma once

#include "model/GenericASC.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Revududu::SampleData
{
/// Registers what reading and writing collection files needs when the plug-in is not
/// initialised by a host: the collection and collection-set file plug-ins, the display options
/// component and the two structure types. Once per process.
void registerCollectionFiles();

/// A closed surface around `centre`: the unit sphere as an octahedron subdivided `subdivisions`
/// times (8·4^subdivisions faces, wound counter-clockwise seen from outside), each vertex u
/// placed at centre + place(u). A `place` that keeps the sphere's order of directions (such as
/// a positive radius times u) keeps the surface closed and free of self-intersections.
std::unique_ptr<Mesh> sphericalSurface(const std::string& name, const Eigen::Vector3d& centre, int subdivisions,
                                       const std::function<Eigen::Vector3d(const Eigen::Vector3d&)>& place);

/// Two small collections with closed meshes, keypoints, planes, splines, an image set and a
/// deformation with mesh and dense parts, under the file names they are saved as.
std::vector<std::pair<std::string, std::unique_ptr<GenericASC>>> sampleCollections();

/// An image set of a bright blob over the sample spine, under the file name it is saved as,
/// for algorithms that take an image set with the collections.
std::pair<std::string, std::unique_ptr<SharedImageSet>> sampleImageSet();

/// Small container files, under their file names: an empty collection, a collection with one
/// structure (a legacy keypoint key, a mesh, a deformation) and a set of two collections.
std::vector<std::pair<std::string, std::vector<unsigned char>>> handMadeBlocks();
}    // namespace Revududu::SampleData
