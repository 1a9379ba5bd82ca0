#pragma once

namespace Revududu
{
class AnatomicalStructureCollection;
class ASCDeformation;

/// Carries the structures of `source` and the collection's own objects through `deformation`
/// and writes the results into `target` (which may be `source` itself), world coordinates (mm).
///
/// Structures are paired by identifier (ASCDeformation::getCorrespondingStructures of source
/// and target). A uniquely paired structure with an entry D moves by L · D, L being the linear
/// part; pairs of a repeated identifier (k-th onto k-th) and structures without an entry move by
/// L alone. Source structures whose "_frozen" attribute reads true are left out. With
/// `createMissingAnatomicalStructures`, a source structure whose identifier the target lacks is
/// added to the target as a clone first; a refusal logs "Failed to add missing structure with
/// identifier: " and the identifier, and that structure is left out. `createMissingObjects`
/// and `skipTemporaryImages` go to each structure's application; a linear-only application onto
/// an empty target structure creates no objects unless missing structures are created. Last,
/// the collections' own objects move by L.
///
/// The target's collectionChanged signal is held back during the application and emitted once
/// at its end, on every way out; its store and structure signals fire as usual. Always returns
/// true: the outcome of each structure's application is not reported.
bool applyDeformation(const AnatomicalStructureCollection& source, const ASCDeformation& deformation,
                      AnatomicalStructureCollection& target, bool createMissingObjects,
                      bool createMissingAnatomicalStructures, bool skipTemporaryImages);

/// The choices of an application to a collection, by name: what the three flags above choose,
/// for callers that would otherwise pass a run of bare booleans. The defaults move only what the
/// target holds, its image sets included.
struct CollectionApplication
{
    bool createMissingObjects = false;
    bool createMissingAnatomicalStructures = false;
    bool skipTemporaryImages = false;
};

/// applyDeformation(source, deformation, target, ...) above with the choices named.
bool applyDeformation(const AnatomicalStructureCollection& source, const ASCDeformation& deformation,
                      AnatomicalStructureCollection& target, const CollectionApplication& choices = {});
}    // namespace Revududu
