// Collections drawn from the input's bytes (tests/io/GeneratedCollections.h: names of every kind
// of character a file system takes, control characters among them, metadata of such texts):
// whatever they draw, the host's export of it opens in the host and in Python's zipfile alike,
// entry for entry, and the host's import gives back the collection exported. Then members of a
// peer, drawn from the bytes that follow (tests/io/GeneratedPeerMembers.h), written into the
// export's metadata files: the host's export of what opened, and of what a container file kept of
// it, writes them back as Python's json read them. A difference is printed and aborts.
#include "tests/fuzz/ArchiveFuzzFolder.h"
#include "tests/io/ArchiveRoundTrip.h"
#include "tests/io/GeneratedCollections.h"
#include "tests/io/PeerMembersRoundTrip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Revududu;
    const Filesystem::TemporaryDirectory& folder = Testing::archiveFuzzFolder();
    static Testing::ZipfileReader zipfile;
    static Testing::PeerMembersView python(RIVIZED_IO_SCRIPT_DIR "/archive_peer_members.py");
    if (!zipfile.isRunning() || !python.isRunning())
    {
        std::fprintf(stderr, "Python does not run\n");
        std::abort();
    }

    Testing::ByteChoices choices(data, size);
    const std::unique_ptr<GenericASC> collection = Testing::generateCollection(choices);
    const std::string exported = (folder.path() / "drawn.zip").string();
    std::string difference = Testing::archiveRoundTripDifference(*collection, exported, zipfile);
    if (difference.empty())
        difference =
            Testing::peerMembersRoundTripDifference(*collection, exported, folder.path().string(), choices, python);
    if (!difference.empty())
    {
        std::fprintf(stderr, "%s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
