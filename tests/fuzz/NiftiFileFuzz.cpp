// NIfTI files opened as the host opens them, through its file loader: whatever the bytes, the
// load either fails with a reason or gives one image set whose images hold what the header
// announces; nothing crashes, and nothing allocates by what a header merely announces (libFuzzer's
// malloc limit reports that). Seeded with small files of every layout the reader takes, plain
// and compressed, and with headers announcing gigabytes that the file does not hold.
#include "platform/algo/FactoryRegistry.h"
#include "platform/algo/FileLoader.h"
#include "platform/algo/HostAlgorithmFactory.h"
#include "platform/core/Log.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/image/SharedImageSet.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Revududu;
    static const Filesystem::TemporaryDirectory folder;
    static const bool ready = [] {
        // Broken input is expected; its messages would only slow the search down.
        Log::g_globalLevel = Log::Error + 1;
        FactoryRegistry::get().addAlgorithmFactory(std::make_unique<HostAlgorithmFactory>());
        return true;
    }();
    static_cast<void>(ready);

    // The reader tells compressed files by their content, not by their name.
    const std::string location = (folder.path() / "image.nii").string();
    std::ofstream(location, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    IO::FileLoader loader;
    const std::optional<OwningDataList> read = loader.load(location);
    if (!read)
    {
        if (loader.errorMessage().empty())
        {
            std::fprintf(stderr, "a failed load without a reason\n");
            std::abort();
        }
        return 0;
    }
    const auto* set = read->size() == 1 ? dynamic_cast<const SharedImageSet*>((*read)[0]) : nullptr;
    if (!set || set->size() < 1)
    {
        std::fprintf(stderr, "a load of %zu elements, not one image set\n", read->size());
        std::abort();
    }
    for (int i = 0; i < set->size(); ++i)
        if (!set->get(i)->mem() || !set->get(i)->mem()->data() ||
            set->get(i)->descriptor().numberOfElements() != set->get(0)->descriptor().numberOfElements())
        {
            std::fprintf(stderr, "frame %d differs from frame 0 or holds no voxels\n", i);
            std::abort();
        }
    return 0;
}
