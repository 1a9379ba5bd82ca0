#pragma once

#include "platform/core/Log.h"
#include "platform/core/TemporaryDirectory.h"
#include "tools/sampledata/SampleCollections.h"

#include <cstdlib>

namespace Revududu::Testing
{
/// The folder an archive harness writes its archives in, made on the first input, with the
/// collection files registered and the host's messages silenced: what the input breaks or draws
/// is warned of, and the messages would only slow the search down. The import's extractions
/// happen in it too, so that an entry escaping its folder shows.
inline const Filesystem::TemporaryDirectory& archiveFuzzFolder()
{
    static const Filesystem::TemporaryDirectory folder;
    static const bool ready = [] {
        Log::g_globalLevel = Log::Error + 1;
        SampleData::registerCollectionFiles();
        ::setenv("TMPDIR", folder.path().string().c_str(), 1);
        return true;
    }();
    static_cast<void>(ready);
    return folder;
}
}    // namespace Revududu::Testing
