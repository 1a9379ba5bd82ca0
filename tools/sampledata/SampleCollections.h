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

/// Small container files made by hand, each holding one collection or set block that reads in
/// a way of its own (an older version, an unregistered structure type, a set without its
/// count, ...), under their file names.
std::vector<std::pair<std::string, std::vector<unsigned char>>> handMadeBlocks();
}    // namespace Revududu::SampleData
