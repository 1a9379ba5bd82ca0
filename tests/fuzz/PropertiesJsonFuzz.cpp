// JSON property trees, as archive metadata and model files hold them: whatever the bytes, reading
// either refuses them with a reason or gives a tree that is written back as JSON and read back
// equal; nothing throws and nothing crashes.
#include "platform/core/PropertiesIO.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Revududu;
    const auto read = PropertiesIO::readJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read)
    {
        if (read.error().empty() || read.error().find('\n') != std::string::npos)
        {
            std::fprintf(stderr, "refused without a one-line reason: \"%s\"\n", read.error().c_str());
            std::abort();
        }
        return 0;
    }
    const std::optional<std::string> written = PropertiesIO::toJSONString(read.value(), -1);
    if (!written)
    {
        std::fprintf(stderr, "a tree that was read cannot be written\n");
        std::abort();
    }
    const auto again = PropertiesIO::readJSON(*written);
    if (!again || !(again.value() == read.value()))
    {
        std::fprintf(stderr, "the written tree reads back %s: %s\n", again ? "changed" : "refused",
                     again ? written->c_str() : again.error().c_str());
        std::abort();
    }
    return 0;
}
