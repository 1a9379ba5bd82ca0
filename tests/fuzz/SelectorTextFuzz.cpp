// Selector text: whatever configures a selector, its canonical text reads back as itself. A
// style sheet stores selectors as that text, so a selector whose text does not read back would
// be lost the next time the sheet is loaded.
#include "style/Selector.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    RivizedPlugin::Selector selector;
    if (!selector.configureFromString(text))
        return 0;
    const std::string& canonical = selector.str();
    const std::optional<RivizedPlugin::Selector> again = RivizedPlugin::Selector::parse(canonical);
    if (!again || again->str() != canonical || again->alternatives().size() != selector.alternatives().size())
    {
        std::fprintf(stderr, "canonical text \"%s\" does not read back as itself\n", canonical.c_str());
        std::abort();
    }
    return 0;
}
