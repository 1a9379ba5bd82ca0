// JSON property trees, as archive metadata and model files hold them: whatever the bytes, reading
// either refuses them with a reason or gives a tree that is written back as JSON and read back
// equal; nothing throws and nothing crashes. Read by a reader that keeps every member as it is
// (and each item of "@children"), what is written back is the value JSON readers read in the
// bytes, a member given twice as its last one.
#include "platform/core/JsonReader.h"
#include "platform/core/Log.h"
#include "platform/core/PropertiesIO.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace
{
using namespace Revududu;

void refusedInOneLine(const std::string& reason)
{
    if (reason.empty() || reason.find('\n') != std::string::npos)
    {
        std::fprintf(stderr, "refused without a one-line reason: \"%s\"\n", reason.c_str());
        std::abort();
    }
}

/// Reads "@children" and keeps everything else, and every item of it.
struct KeepsAll : PropertiesIO::MemberSchema
{
    Decision member(std::string_view name, bool) const override
    {
        return {name == "@children" ? Reading::Read : Reading::Kept, nullptr};
    }
};

void keptAsJsonReadersReadIt(std::string_view text)
{
    static const KeepsAll keepsAll;
    PropertiesIO::ReadBudget budget;
    PropertiesIO::JsonReading reading;
    reading.schema = &keepsAll;
    const auto kept = PropertiesIO::readJSON(text, budget, reading);
    if (!kept)
        return refusedInOneLine(kept.error());
    const std::optional<std::string> written = PropertiesIO::toJSONString(kept.value(), -1);
    if (!written)
    {
        std::fprintf(stderr, "a tree of kept members that was read cannot be written\n");
        std::abort();
    }
    const auto original = JsonReader::parse(text);
    const auto back = JsonReader::parse(*written);
    if (!original || !back)
        return;
    nlohmann::json expected = *original.value();
    // An empty "@children" names no group: the writer writes none.
    if (const auto children = expected.find("@children"); children != expected.end() && children->empty())
        expected.erase(children);
    if (*back.value() != expected)
    {
        std::fprintf(stderr, "the kept members are written back otherwise: %s\n", written->c_str());
        std::abort();
    }
    JsonReader::release(expected);
}
}    // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Members given twice are expected; their warnings would only slow the search down.
    static const bool quiet = (Log::g_globalLevel = Log::Error + 1, true);
    static_cast<void>(quiet);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = PropertiesIO::readJSON(text);
    if (!read)
        refusedInOneLine(read.error());
    else
    {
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
    }
    keptAsJsonReadersReadIt(text);
    return 0;
}
