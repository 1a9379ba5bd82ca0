// Collection archives: whatever the bytes, the import either fails without a result or gives
// one collection, recovering or not, and recovering opens whatever it opens otherwise; nothing
// crashes, nothing is written beside the archive; an archive the import probe refuses comes
// with the reason. The bytes go to a file first, as the host hands the import a location.
// Seeded with the sample collections exported as archives and with hostile ones ("../" and
// absolute entries, links, bad JSON, a wrong version, entry names repeated as they land or as they
// read, past a NUL byte, named otherwise in their local header or given by a Unicode Path field, a
// gzip stream as an image entry, an end record in the comment of another, an entry of a
// compression method libzip lacks, names and a comment holding control characters, two Zip64 end
// records, a self-extractor's offsets left unadjusted) that the build writes.
#include "io/ASCIoAlgorithm.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Directory.h"
#include "tests/fuzz/ArchiveFuzzFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Revududu;
    const Filesystem::TemporaryDirectory& folder = Testing::archiveFuzzFolder();

    const std::string location = (folder.path() / "archive.zip").string();
    std::ofstream(location, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    // Recovering reads the same bytes on other paths, and opens whatever the plain import opens.
    bool plainSucceeded = false;
    for (const bool recover : {false, true})
    {
        ASCIoAlgorithm importer;
        // Far below the defaults, so that inputs inflating to a lot reach the limits' checks
        // without the search slowing down to the speed of the disk.
        importer.maxExtractedMiB.setValue(16);
        // The probe reads no recovery setting: once per input is enough.
        if (!recover && importer.canLoad(location) != importer.loadRefusal(location).empty())
        {
            std::fprintf(stderr, "canLoad and loadRefusal disagree\n");
            std::abort();
        }
        importer.setLocation(location);
        importer.setRecoverReadable(recover);
        importer.compute();
        OwningDataList output = importer.takeOutput();
        const bool succeeded = importer.status() == Algorithm::Success;
        if (succeeded != (output.size() == 1) ||
            (succeeded && !dynamic_cast<AnatomicalStructureCollection*>(output[0])))
        {
            std::fprintf(stderr, "status %d with %zu results\n", importer.status(), output.size());
            std::abort();
        }
        if (recover && plainSucceeded && !succeeded)
        {
            std::fprintf(stderr, "recovering refuses what the plain import opens\n");
            std::abort();
        }
        plainSucceeded = succeeded;
        if (Filesystem::Directory(folder.path()).scan().size() != 1)
        {
            std::fprintf(stderr, "the import left files beside the archive\n");
            std::abort();
        }
    }
    return 0;
}
