#pragma once

#include "display/ASCDisplayOptions.h"
#include "platform/data/Mesh.h"
#include "style/StyleSheet.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// Replaces every style sheet of the options by one, named "test", holding the rules of the
/// text; an empty text leaves no sheet at all.
inline void useRules(ASCDisplayOptions& options, const std::string& text)
{
    std::vector<std::string> names;
    for (const RivizedPlugin::StyleSheet& sheet : options.styleSheets)
        names.push_back(sheet.name.value());
    for (const std::string& name : names)
        options.removeStyleSheetsByName(name);
    if (text.empty())
        return;
    std::optional<RivizedPlugin::StyleSheet> sheet = RivizedPlugin::StyleSheet::fromText(text);
    ASSERT_TRUE(sheet) << text;
    sheet->name.setValue("test");
    options.addStyleSheet(*sheet, std::nullopt);
}

/// One triangle in the first quadrant of the xy plane.
inline std::unique_ptr<Mesh> triangleMesh(const std::string& name)
{
    auto mesh = std::make_unique<Mesh>(name);
    mesh->addVertex({0, 0, 0});
    mesh->addVertex({1, 0, 0});
    mesh->addVertex({0, 1, 0});
    mesh->addFace({0, 1, 2});
    return mesh;
}
}    // namespace Revududu::Testing
