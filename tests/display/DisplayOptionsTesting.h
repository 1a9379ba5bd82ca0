#pragma once

#include "display/ASCDisplayOptions.h"
#include "platform/core/Properties.h"
#include "platform/core/SignalImpl.h"

#include <functional>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// The names of the built-in sheets that the edits and expectations address.
constexpr const char* defaultsSheet = "Default Values";
constexpr const char* selectionSheet = "Revududu System Selection behavior";

inline Properties configurationOf(const ASCDisplayOptions& options)
{
    Properties tree;
    options.configuration(&tree);
    return tree;
}

inline std::vector<std::string> sheetNames(const ASCDisplayOptions& options)
{
    std::vector<std::string> names;
    for (const RivizedPlugin::StyleSheet& sheet : options.styleSheets)
        names.push_back(sheet.name.value());
    return names;
}

inline const std::vector<std::string>& builtInSheetNames()
{
    static const std::vector<std::string> names = {
        "Default Values", "Revududu System Selection behavior", "Revududu System Projective visualization",
        "Revududu System Default Rivized Colors", "Revududu System Hidden Attributes"};
    return names;
}

inline RivizedPlugin::Selector selector(const std::string& text)
{
    return RivizedPlugin::Selector::parse(text).value();
}

/// A sheet of that name with one rule that sets "line_width".
inline RivizedPlugin::StyleSheet sheetWithRule(const std::string& name, const std::string& selectorText)
{
    RivizedPlugin::StyleSheet sheet(name);
    sheet.appendOrModify(selector(selectorText), [](Properties& d) { d.setParam("line_width", 4.5); });
    return sheet;
}

/// The first rule of the sheet with the selector's text, or null.
inline RivizedPlugin::StyleSheet::StyleRule* findRule(ASCDisplayOptions& options, const std::string& sheet,
                                                      const std::string& selectorText)
{
    RivizedPlugin::StyleSheet* found = options.getStyleSheet(sheet);
    if (!found)
        return nullptr;
    const std::string text = selector(selectorText).str();
    for (RivizedPlugin::StyleSheet::StyleRule& rule : found->styleRules)
        if (rule.selector().str() == text)
            return &rule;
    return nullptr;
}

/// What the sheets hold, to compare and to edit as a model.
struct RuleModel
{
    std::string selector;
    Properties declarations;
};
struct SheetModel
{
    std::string name;
    bool enabled = true;
    std::vector<RuleModel> rules;
};

inline std::vector<SheetModel> sheetsModel(const ASCDisplayOptions& options)
{
    std::vector<SheetModel> sheets;
    for (const RivizedPlugin::StyleSheet& sheet : options.styleSheets)
    {
        SheetModel& model = sheets.emplace_back(SheetModel{sheet.name.value(), sheet.enabled.value(), {}});
        for (const RivizedPlugin::StyleSheet::StyleRule& rule : sheet.styleRules)
            model.rules.push_back(RuleModel{rule.selector().str(), rule.declarations()});
    }
    return sheets;
}

/// Every declaration of every sheet, one line each ("sheet | selector | name = text"), in
/// sheet, rule and name order; each sheet opens with a line of its name and enabled flag, each
/// rule with a line of its selector.
inline std::vector<std::string> declarationLines(const std::vector<SheetModel>& sheets)
{
    std::vector<std::string> lines;
    for (const SheetModel& sheet : sheets)
    {
        lines.push_back(sheet.name + (sheet.enabled ? " enabled" : " disabled"));
        for (const RuleModel& rule : sheet.rules)
        {
            lines.push_back(sheet.name + " | " + rule.selector);
            rule.declarations.forEachParam([&](const std::string& name, const Properties::Value& value) {
                lines.push_back(sheet.name + " | " + rule.selector + " | " + name + " = " + value.text);
            });
        }
    }
    return lines;
}

inline std::vector<std::string> declarationLines(const ASCDisplayOptions& options)
{
    return declarationLines(sheetsModel(options));
}

/// The display parameters and "version" as written, without the sheets.
inline Properties parameterValues(const ASCDisplayOptions& options)
{
    Properties tree = configurationOf(options);
    tree.removeSubProperties("StyleSheets");
    return tree;
}

/// A change made to the options.
using Edit = std::function<void(ASCDisplayOptions&)>;

/// Counts the announcements of a signal.
struct Counter
{
    explicit Counter(const Signal& signal)
    {
        signal.connect([this] { ++count; });
    }
    int count = 0;
};

/// Edits the declarations of the first rule of that selector text in the sheet (appending the
/// rule when missing), through the sheet, as an editor does.
inline Edit declare(const char* sheet, const char* rule, std::function<void(Properties&)> edit)
{
    return [=](ASCDisplayOptions& o) { o.getStyleSheet(sheet)->appendOrModify(selector(rule), edit); };
}

/// Removes the first rule of that selector text from the sheet, if any.
inline Edit removeRule(const char* sheet, const char* rule)
{
    return [=](ASCDisplayOptions& o) {
        RivizedPlugin::StyleSheet& found = *o.getStyleSheet(sheet);
        const std::string text = selector(rule).str();
        for (auto it = found.styleRules.begin(); it != found.styleRules.end(); ++it)
            if (it->selector().str() == text)
            {
                found.styleRules.eraseImpl(it);
                return;
            }
    };
}

inline Edit removeSheet(const char* sheet)
{
    return [=](ASCDisplayOptions& o) { o.removeStyleSheetsByName(sheet); };
}

/// The first edit, then the second.
inline Edit both(Edit first, Edit second)
{
    return [=](ASCDisplayOptions& o) {
        first(o);
        second(o);
    };
}
}    // namespace Revududu::Testing
