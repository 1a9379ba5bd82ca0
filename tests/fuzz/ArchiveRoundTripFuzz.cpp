// Collections drawn from the input's bytes (tests/io/GeneratedCollections.h: names of every kind
// of character a file system takes, control characters among them, metadata of such texts):
// whatever they draw, the host's export of it opens in the host and in Python's zipfile alike,
// entry for entry, and the host's import gives back the collection exported. A difference is
// printed and aborts.
#include "platform/core/Log.h"
#include "platform/core/TemporaryDirectory.h"
#include "tests/io/ArchiveRoundTrip.h"
#include "tests/io/GeneratedCollections.h"
#include "tools/sampledata/SampleCollections.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Revududu;
    static const Filesystem::TemporaryDirectory folder;
    static const bool ready = [] {
        // What the export warns of would only slow the search down.
        Log::g_globalLevel = Log::Error + 1;
        SampleData::registerCollectionFiles();
        // The import's extractions happen in here too.
        ::setenv("TMPDIR", folder.path().string().c_str(), 1);
        return true;
    }();
    static_cast<void>(ready);
    static Testing::ZipfileReader zipfile;
    if (!zipfile.isRunning())
    {
        std::fprintf(stderr, "Python's zipfile does not run\n");
        std::abort();
    }

    Testing::ByteChoices choices(data, size);
    const std::unique_ptr<GenericASC> collection = Testing::generateCollection(choices);
    const std::string difference =
        Testing::archiveRoundTripDifference(*collection, (folder.path() / "drawn.zip").string(), zipfile);
    if (!difference.empty())
    {
        std::fprintf(stderr, "%s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
