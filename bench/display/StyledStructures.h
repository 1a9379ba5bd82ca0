#pragma once

#include "model/GenericAnatomicalStructure.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Revududu::Bench
{
/// 100 structures of 30 stored objects each (12 meshes, 10 keypoints, 4 planes, 2 point
/// clouds, 2 splines), named after the anatomies of the standard table (and continuations of
/// them), some objects with their own colour or hiding attribute, one structure hidden.
std::vector<std::unique_ptr<GenericAnatomicalStructure>> styledStructures();

/// The five states the collection display gives structure `index`: structure 0 has the focus
/// and is selected.
std::set<std::string> pseudoClassesOf(std::size_t index);
}    // namespace Revududu::Bench
