#include "io/ArchiveLeftOut.h"

#include "io/UnreadContent.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/algo/RevududuFileIoAlgorithm.h"
#include "platform/core/String.h"
#include "platform/data/Mesh.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

namespace Revududu
{
namespace
{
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

/// "The archive does not keep the <kinds> of <owner>; ...".
std::string keptByContainerOnly(const std::vector<std::string>& kinds, const std::string& owner)
{
    return fmt::format("The archive does not keep the {} of {}; a container file (.brx) does",
                       String::joinedWithAnd(kinds), owner);
}

/// The lines of one kind of what the archive leaves behind: one per owner for the first few
/// owners, then one for the rest, so that a collection of a hundred thousand structures gives a
/// screenful.
class LeftOutOfKind
{
public:
    /// Makes the line for the rest from "<count> more <owners>" and the kinds of what they leave
    /// (those the owners' lines name, in the order first met).
    using RestLine = std::string (*)(const std::string& owners, const std::vector<std::string>& kinds);

    LeftOutOfKind(const char* owner, const char* owners, RestLine rest)
        : m_owner(owner)
        , m_owners(owners)
        , m_rest(rest)
    {
    }

    /// An owner's line, naming the kinds of what it leaves, if any.
    void note(std::string line, const std::vector<std::string>& kinds = {})
    {
        if (m_lines.size() < String::namedInLongLists)
        {
            m_lines.push_back(std::move(line));
            return;
        }
        ++m_more;
        for (const std::string& kind : kinds)
            if (std::find(m_moreKinds.begin(), m_moreKinds.end(), kind) == m_moreKinds.end())
                m_moreKinds.push_back(kind);
    }

    void appendTo(std::vector<std::string>& lines) const
    {
        lines.insert(lines.end(), m_lines.begin(), m_lines.end());
        if (m_more > 0)
            lines.push_back(
                m_rest(fmt::format("{} more {}", String::groupedCount(m_more), m_more == 1 ? m_owner : m_owners),
                       m_moreKinds));
    }

private:
    const char* m_owner;
    const char* m_owners;
    RestLine m_rest;
    std::vector<std::string> m_lines;
    std::uint64_t m_more = 0;
    /// A few kinds at most (the stores, a mesh's parts).
    std::vector<std::string> m_moreKinds;
};
}    // namespace

std::vector<std::string> archiveLeftOut(
    const AnatomicalStructureCollection& collection, bool withMeshes, const Properties* fileProperties,
    const std::function<const std::vector<std::string>&(const AnatomicalStructure&)>& keptLeftOut)
{
    const auto byKinds = [](const std::string& owners, const std::vector<std::string>& kinds) {
        return keptByContainerOnly(kinds, owners);
    };
    LeftOutOfKind stores("structure", "structures", byKinds);
    LeftOutOfKind meshParts("mesh", "meshes", byKinds);
    LeftOutOfKind unread("structure", "structures", [](const std::string& owners, const std::vector<std::string>&) {
        return fmt::format("The archive does not keep the content of {} kept unread; a container file (.brx) does",
                           owners);
    });
    const auto noteStores = [&stores](const std::vector<std::string>& kinds, const std::string& owner) {
        if (!kinds.empty())
            stores.note(keptByContainerOnly(kinds, owner), kinds);
    };
    const auto noteUnread = [&unread](const std::vector<std::string>& parts, const std::string& owner) {
        if (!parts.empty())
            unread.note(fmt::format("The archive does not keep the content of {} kept unread: {}; a container file "
                                    "(.brx) does",
                                    owner, String::joinedWithAndFirstNamed(parts)));
    };
    if (fileProperties)
        noteUnread(RevududuFileIoAlgorithm::keptFilePropertyNames(*fileProperties), "the file's own properties");
    const std::string collectionOwner = fmt::format("the collection \"{}\" itself", collection.name());
    noteStores(storesLeftOut(collection, true), collectionOwner);
    std::vector<std::string> collectionParts = keptLeftOut(collection);
    const std::vector<std::string> elements = ASCRevududuFileUtils::unreadElementParts(collection);
    collectionParts.insert(collectionParts.end(), elements.begin(), elements.end());
    noteUnread(collectionParts, collectionOwner);
    for (const AnatomicalStructure* structure : collection.anatomicalStructures())
    {
        const std::string owner = fmt::format("structure \"{}\"", structure->identifier());
        noteStores(storesLeftOut(*structure, false), owner);
        noteUnread(keptLeftOut(*structure), owner);
        if (!withMeshes)
            continue;
        for (const auto& [key, entry] : structure->meshes())
            if (const std::vector<std::string> parts = entry.valid() ? meshPartsLeftOut(*entry.value())
                                                                     : std::vector<std::string>();
                !parts.empty())
                meshParts.note(keptByContainerOnly(parts, fmt::format("mesh \"{}\" of {}", key, owner)), parts);
    }
    std::vector<std::string> lines;
    stores.appendTo(lines);
    unread.appendTo(lines);
    meshParts.appendTo(lines);
    return lines;
}
}    // namespace Revududu
