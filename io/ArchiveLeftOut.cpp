#include "io/ArchiveLeftOut.h"

#include "io/UnreadContent.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/algo/RevududuFileIoAlgorithm.h"
#include "platform/algo/UnknownBlock.h"
#include "platform/core/String.h"
#include "platform/data/Mesh.h"

#include <fmt/format.h>

#include <algorithm>

namespace Revududu
{
namespace
{
/// "a, b and c", or of many parts the first few and how many more there are ("a, b, c, d, e and
/// 99,995 more"), so that a peer's hundred thousand groups make one line.
std::string firstOf(const std::vector<std::string>& parts)
{
    return parts.size() <= String::namedInLongLists ? String::joinedWithAnd(parts)
                                                    : String::joinFirstNamed(parts);
}

/// What a collection keeps unread, as its open named it: the parts of its own sub-tree, then the
/// elements of its block of types no plug-in reads.
std::vector<std::string> collectionUnreadParts(const AnatomicalStructureCollection& collection)
{
    std::vector<std::string> parts = ASCRevududuFileUtils::detail::unreadParts(collection.unreadContent());
    for (const std::shared_ptr<Data>& element : collection.unreadElements())
        if (const auto* block = dynamic_cast<const UnknownBlock*>(element.get()))
            parts.push_back(fmt::format("element \"{}\" of block type {}", block->name(), block->blockType()));
    return parts;
}

template <class Store>
bool holdsAny(const Store& store)
{
    return std::any_of(store.begin(), store.end(), [](const auto& pair) { return pair.second.valid(); });
}

/// The kinds of the structure's objects that an archive does not carry; with `ownStores` (the
/// collection's own), its meshes and image sets too.
std::vector<std::string> storesLeftOut(const AnatomicalStructure& structure, bool ownStores)
{
    std::vector<std::string> kinds;
    const auto note = [&kinds](bool holds, const char* kind) {
        if (holds)
            kinds.emplace_back(kind);
    };
    note(holdsAny(structure.keypoints()), "keypoints");
    note(holdsAny(structure.planes()), "planes");
    note(holdsAny(structure.splines()), "splines");
    note(ownStores && holdsAny(structure.meshes()), "meshes");
    note(holdsAny(structure.pointClouds()), "point clouds");
    note(holdsAny(structure.graphs()), "graphs");
    note(ownStores && holdsAny(structure.images()), "image sets");
    note(holdsAny(structure.deformations()), "deformations");
    return kinds;
}

std::vector<std::string> meshPartsLeftOut(const Mesh& mesh)
{
    std::vector<std::string> parts;
    if (mesh.hasFaceLabels())
        parts.emplace_back("face labels");
    if (mesh.hasVertexColors())
        parts.emplace_back("vertex colours");
    if (mesh.hasHalfedgeColors())
        parts.emplace_back("half-edge colours");
    return parts;
}
}    // namespace

std::vector<std::string> archiveLeftOut(const AnatomicalStructureCollection& collection, bool withMeshes,
                                        const Properties* fileProperties)
{
    std::vector<std::string> lines;
    const auto note = [&lines](const std::vector<std::string>& left, const std::string& owner) {
        if (!left.empty())
            lines.push_back(
                fmt::format("The archive does not keep the {} of {}; a container file (.brx) does",
                            String::joinedWithAnd(left), owner));
    };
    const auto noteUnread = [&lines](const std::vector<std::string>& parts, const std::string& owner) {
        if (!parts.empty())
            lines.push_back(fmt::format("The archive does not keep the content of {} kept unread: {}; a container "
                                        "file (.brx) does",
                                        owner, firstOf(parts)));
    };
    if (fileProperties)
        noteUnread(RevududuFileIoAlgorithm::keptFilePropertyNames(*fileProperties), "the file's own properties");
    const std::string collectionOwner = fmt::format("the collection \"{}\" itself", collection.name());
    note(storesLeftOut(collection, true), collectionOwner);
    noteUnread(collectionUnreadParts(collection), collectionOwner);
    for (const AnatomicalStructure* structure : collection.anatomicalStructures())
    {
        const std::string owner = fmt::format("structure \"{}\"", structure->identifier());
        note(storesLeftOut(*structure, false), owner);
        noteUnread(ASCRevududuFileUtils::detail::unreadParts(structure->unreadContent()), owner);
        if (withMeshes)
            for (const auto& [key, entry] : structure->meshes())
                if (entry.valid())
                    note(meshPartsLeftOut(*entry.value()), fmt::format("mesh \"{}\" of {}", key, owner));
    }
    return lines;
}
}    // namespace Revududu
