#include "tools/sampledata/RawArchive.h"

#include <zip.h>

#include <sys/stat.h>

namespace Revududu::SampleData
{
bool makeRawArchive(const std::string& path, const std::vector<RawEntry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const RawEntry& entry : entries)
    {
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        if (index < 0)
        {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        if (entry.link)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    return zip_close(archive) == 0;
}
}    // namespace Revududu::SampleData
