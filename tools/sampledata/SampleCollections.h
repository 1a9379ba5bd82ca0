#pragma once

#include "model/GenericASC.h"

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

/// Two small collections with closed meshes, keypoints, planes, splines, an image set and a
/// deformation with mesh and dense parts, under the file names they are saved as.
std::vector<std::pair<std::string, std::unique_ptr<GenericASC>>> sampleCollections();

/// Small container files, under their file names: an empty collection, a collection with one
/// structure (a legacy keypoint key, a mesh, a deformation) and a set of two collections.
std::vector<std::pair<std::string, std::vector<unsigned char>>> handMadeBlocks();
}    // namespace Revududu::SampleData
