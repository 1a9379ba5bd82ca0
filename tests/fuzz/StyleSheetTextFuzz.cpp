// Style-sheet text: whatever reads as a sheet is written (with and without hexadecimal
// colours) as text that reads back to the same rules, with the same selectors and the same
// declaration names. The inspector saves a sheet by writing it and reading the user's edit.
#include "style/StyleSheet.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using RivizedPlugin::StyleSheet;

void names(const Revududu::Properties& tree, const std::string& prefix, std::vector<std::string>& out)
{
    for (const std::string& name : tree.paramNames())
        out.push_back(prefix + name);
    for (const Revududu::Properties* sub : tree.subPropertiesList())
        names(*sub, prefix + sub->name() + "/", out);
}

// Selector text and declaration names of every rule.
std::vector<std::vector<std::string>> shape(const StyleSheet& sheet)
{
    std::vector<std::vector<std::string>> rules;
    for (const StyleSheet::StyleRule& rule : sheet.styleRules)
    {
        std::vector<std::string> rows{rule.selector().str()};
        names(rule.declarations(), "", rows);
        rules.push_back(std::move(rows));
    }
    return rules;
}

void expectSameRules(const StyleSheet& sheet, const std::string& written)
{
    const std::optional<StyleSheet> again = StyleSheet::fromText(written);
    if (again && shape(*again) == shape(sheet))
        return;
    std::fprintf(stderr, "written text does not read back to the same rules:\n%s\n", written.c_str());
    std::abort();
}
}    // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<StyleSheet> sheet =
        StyleSheet::fromText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!sheet)
        return 0;
    expectSameRules(*sheet, sheet->toText(false));
    expectSameRules(*sheet, sheet->toText(true));
    return 0;
}
