// Container files holding collection and collection-set blocks: whatever the bytes, loading
// either fails or gives elements that save again and load back as the same number of elements;
// nothing crashes, nothing reads outside the bytes. Seeded with the sample collections and
// small hand-made blocks that the build writes.
#include "platform/algo/RevududuFile.h"
#include "platform/core/Log.h"
#include "platform/data/DataList.h"
#include "tools/sampledata/SampleCollections.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Revududu;
    static const bool ready = [] {
        // Corrupt input is expected; its messages would only slow the search down.
        Log::g_globalLevel = Log::Error + 1;
        SampleData::registerCollectionFiles();
        return true;
    }();
    static_cast<void>(ready);

    ByteBuffer bytes(data, data + size);
    RevududuFile file(bytes);
    std::optional<OwningDataList> loaded = file.load(-1);
    if (!loaded)
        return 0;
    ByteBuffer again;
    RevududuFile copy(again);
    if (file.fileProperties())
        copy.setFileProperties(*file.fileProperties());
    if (!copy.save(loaded->dataListView()))
    {
        std::fprintf(stderr, "a file that loaded could not be saved again\n");
        std::abort();
    }
    std::optional<OwningDataList> reloaded = RevududuFile(again).load(-1);
    if (!reloaded || reloaded->size() != loaded->size())
    {
        std::fprintf(stderr, "a file saved again did not load back\n");
        std::abort();
    }
    return 0;
}
