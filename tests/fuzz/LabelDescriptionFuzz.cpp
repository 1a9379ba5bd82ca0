// Label description text (the table beside a NIfTI label map): whatever reads as a table
// writes back as text that reads as the same table, so a table opened and saved loses nothing.
#include "platform/algo/LabelDescriptionFile.h"
#include "platform/image/LabelDataComponent.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Revududu::LabelDescriptionFile;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto table = LabelDescriptionFile::parse(text, error);
    if (!table)
        return 0;
    const std::string written = LabelDescriptionFile::format(*table);
    const auto again = LabelDescriptionFile::parse(written, error);
    if (!again || !(*again == *table))
    {
        std::fprintf(stderr, "the written table does not read back as itself:\n%s\n%s\n", written.c_str(),
                     error.c_str());
        std::abort();
    }
    return 0;
}
