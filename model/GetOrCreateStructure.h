#pragma once

#include <string>

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;
}

namespace Revududu::RivizedPluginUtils
{
/// The structure of `collection` with that identifier: the first one in index order, or else a
/// new, empty GenericAnatomicalStructure whose "identifier" parameter is set to it, handed to
/// the collection. Null when the collection refuses the new structure, which is then
/// destroyed. The structure belongs to the collection.
AnatomicalStructure* getOrCreate(AnatomicalStructureCollection& collection, const std::string& identifier);
}    // namespace Revududu::RivizedPluginUtils
