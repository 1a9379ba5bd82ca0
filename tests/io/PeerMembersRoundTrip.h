#pragma once

// A collection's export given members of a peer (GeneratedPeerMembers.h), opened by the host and
// exported again, directly and through a container file: what Python's zipfile and json read of
// the metadata files beside the format's own members (tests/io/archive_peer_members.py), and the
// first difference between that and what the peer wrote. Free of GoogleTest, for the fuzz harness.
#include "platform/core/ZipStreamWriter.h"
#include "tests/io/ArchiveRoundTrip.h"
#include "tests/io/GeneratedPeerMembers.h"
#include "tests/support/PythonServer.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace Revududu::Testing
{
/// archive_peer_members.py (at `script`), started once and asked for archive after archive.
class PeerMembersView
{
public:
    explicit PeerMembersView(const std::string& script)
        : m_python({script, "--serve"})
    {
    }

    bool isRunning() const { return m_python.isRunning(); }

    /// A line per metadata file of the archive: what json reads in it beside the format's own
    /// members, or with `order`, whether the format's own come first in each of its objects. None
    /// when Python cannot read the archive, `why` then saying why.
    std::optional<std::vector<std::string>> view(const std::string& archive, bool order, std::string& why)
    {
        auto answer = m_python.ask(std::string(order ? "order " : "view ") + PythonServer::hex(archive));
        if (!answer)
            why = "archive_peer_members.py does not run";
        else if (!answer->empty() && answer->front().starts_with("refused "))
            why = answer->front().substr(8);
        else
            return answer;
        return std::nullopt;
    }

private:
    PythonServer m_python;
};

/// Writes the archive of these entries as the export's own writer writes one, so that names the
/// export writes are written alike; false when it cannot.
inline bool writeEntries(const std::string& archive, const std::vector<ListedEntry>& entries)
{
    std::ofstream out(archive, std::ios::binary);
    Compression::zip::ZipStreamWriter writer(out);
    for (const ListedEntry& entry : entries)
        if (writer.beginEntry(entry.name))
            writer.entry() << entry.content;
    return writer.finish();
}

/// Writes the `exported` archive of the collection again into `folder`, with members drawn for a
/// peer in its metadata files, and opens it with the host: the export of what opened, and the
/// export of what a container file saved of it opened again, are to read in Python as the archive
/// the peer wrote, each member the same name, type, value, nesting and order, and to hold the
/// format's own members first, as the export of the collection did; and the host is to read the
/// collection itself as it was. Empty when all is so, else the first difference.
inline std::string peerMembersRoundTripDifference(const AnatomicalStructureCollection& collection,
                                                  const std::string& exported, const std::string& folder,
                                                  Choices& choices, PeerMembersView& python)
{
    std::string why;
    auto entries = entriesAsTheHostReadsThem(exported, why);
    if (!entries)
        return "the host refuses its export: " + why;
    for (ListedEntry& entry : *entries)
        if (entry.name == "metadata.json" || entry.name.ends_with("/metadata.json"))
            entry.content = withPeerMembers(entry.content, choices);
    const std::string peer = folder + "/peer.zip";
    if (!writeEntries(peer, *entries))
        return "the archive of a peer's members cannot be written";
    const auto expected = python.view(peer, false, why);
    if (!expected)
        return "Python cannot read the peer's archive: " + why;
    const auto ownFirst = python.view(exported, true, why);
    if (!ownFirst)
        return "Python cannot read the export: " + why;

    // What the host writes back of what it opened, once opened, and once kept in a container file.
    const auto writtenBack = [&](const std::string& opened, const std::string& written,
                                 const std::string& route) -> std::string {
        const std::unique_ptr<AnatomicalStructureCollection> read = importedFrom(opened);
        if (!read)
            return "the import of " + route + " fails";
        if (std::string difference = collectionDifference(collection, *read); !difference.empty())
            return route + ": " + difference;
        if (const int status = exportedTo(*read, written); status != Algorithm::Success)
            return fmt::format("{}: the export fails with status {}", route, status);
        return {};
    };
    const std::string archive = folder + "/written.zip";
    const std::string container = folder + "/written.brx";
    const std::string again = folder + "/again.zip";
    for (const auto& [opened, written, route] :
         {std::tuple(peer, archive, "the peer's archive"), std::tuple(peer, container, "the peer's archive"),
          std::tuple(container, again, "the container file")})
    {
        if (std::string difference = writtenBack(opened, written, route); !difference.empty())
            return difference;
        if (written == container)
            continue;
        const auto view = python.view(written, false, why);
        if (!view)
            return fmt::format("Python cannot read the export of {}: {}", route, why);
        for (std::size_t i = 0; i < std::max(view->size(), expected->size()); ++i)
            if (i >= view->size() || i >= expected->size() || (*view)[i] != (*expected)[i])
                return fmt::format("the export of {} reads\n  {}\nnot as the peer wrote it\n  {}", route,
                                   i < view->size() ? (*view)[i] : "(nothing)",
                                   i < expected->size() ? (*expected)[i] : "(nothing)");
        if (python.view(written, true, why) != ownFirst)
            return fmt::format("the export of {} does not write the format's own members first", route);
    }
    return {};
}
}    // namespace Revududu::Testing
