#pragma once

#include "platform/core/Configurable.h"
#include "platform/core/Parameter.h"
#include "platform/core/Properties.h"
#include "platform/core/SubPropertyList.h"
#include "style/Selector.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RivizedPlugin
{
class CombinedStyle;

/// A named, switchable, ordered list of style rules: how the objects its rules select are
/// drawn. Sheets live in the display options of a collection, which combine the rules of every
/// enabled sheet, sheet by sheet and rule by rule, later rules winning.
///
/// Configuration: "enabled", "name", then one "styleRules" sub-tree per rule (see StyleRule).
/// The text form (toText, fromText) carries the rules only, not the name or "enabled".
///
/// Changes are announced on signalParametersChanged: once per configure(), and whenever a
/// parameter, the rule list or a rule changes (through the rule list's own signal).
class StyleSheet : public Revududu::Configurable
{
public:
    using Edit = std::function<void(Revududu::Properties&)>;

    /// A selector with its declarations: style property names with their values as written
    /// ("color_surface" = "#ff0000", "visibility_line" = "1", "alpha" = "-75%").
    ///
    /// Configuration: "selector" (its text, labelled "Selector"; while a text that failed to
    /// parse is recorded, that text, marked "invalid" = "true", so that the user sees and can
    /// mend it) and the sub-tree "Declarations", whose parameters carry the property editor's
    /// hints for their style property. The rule registers no parameters; its change signal is
    /// emitted by StyleSheet::appendOrModify.
    class StyleRule : public Revududu::Configurable
    {
    public:
        /// The empty selector (matching nothing) and no declarations.
        StyleRule();
        StyleRule(Selector selector, Revududu::Properties declarations);
        StyleRule(const StyleRule&) = default;
        StyleRule(StyleRule&&) = default;
        StyleRule& operator=(const StyleRule&) = default;
        StyleRule& operator=(StyleRule&&) = default;
        ~StyleRule() override;

        /// Reads "selector" (a text that does not parse keeps the previous selector in force
        /// and is recorded) and copies "Declarations" in; what is missing stays as it is.
        void configure(const Revududu::Properties* properties) override;
        /// Writes "selector" and "Declarations" with the editor hints.
        void configuration(Revududu::Properties* properties) const override;

        /// The rule's text: the selector, then one declaration per line, in name order. With
        /// `hexColors`, colours of three or four numbers are written as "#rrggbb[aa]".
        std::string toText(bool hexColors) const;
        /// Reads one rule's text; nothing when it is not a valid rule.
        static std::optional<StyleRule> fromText(std::string_view text);

        /// Merges the declarations of the rules, in their order (later ones win), into one flat
        /// set of style values; when that set allows it ("allow_object_attributes_override"),
        /// the object's own "color", "alpha" and "outlineWidth" attributes override it. Alpha
        /// values end up folded into their colours, as four numbers.
        static Revududu::Properties
        combine(const std::vector<const StyleRule*>& rules,
                std::optional<std::reference_wrapper<const Revududu::Properties>> objectAttributes);
        /// The same style with its numbers and colours as values, for a caller that reads them
        /// rather than showing the texts.
        static CombinedStyle
        combineValues(const std::vector<const StyleRule*>& rules,
                      std::optional<std::reference_wrapper<const Revududu::Properties>> objectAttributes);

        const Selector& selector() const { return m_selector; }
        Selector& selector() { return m_selector; }
        const Revududu::Properties& declarations() const { return m_declarations; }
        Revududu::Properties& declarations() { return m_declarations; }

    private:
        Selector m_selector;
        Revududu::Properties m_declarations;
    };

    /// An enabled sheet of that name without rules.
    explicit StyleSheet(const std::string& sheetName = "");
    StyleSheet(const StyleSheet&) = default;
    StyleSheet(StyleSheet&&) = default;
    StyleSheet& operator=(const StyleSheet&) = default;
    StyleSheet& operator=(StyleSheet&&) = default;
    ~StyleSheet() override;

    /// Reads "enabled", "name" and the rules (all rules are rebuilt, one per "styleRules"
    /// sub-tree), then announces the sheet's change once.
    void configure(const Revududu::Properties* properties) override;

    /// Lets `edit` change the declarations of the first rule whose selector text equals the
    /// selector's text, appending such a rule with empty declarations when there is none; the
    /// rule list then announces the change exactly once. An empty `edit` throws
    /// std::bad_function_call.
    void appendOrModify(const Selector& selector, const Edit& edit);
    /// The same for a selector that may be missing (a literal or text that did not parse):
    /// false, with an error naming the sheet, and nothing changed, when it is.
    bool appendOrModify(const std::optional<Selector>& selector, const Edit& edit);
    /// The same for the selector of that one alternative.
    void appendOrModify(const SelectorElem& alternative, const Edit& edit);

    /// The rules' texts in order, an empty line between two rules.
    std::string toText(bool hexColors) const;
    /// Reads a sequence of rules into an enabled sheet without a name; rules of equal selector
    /// text merge into the first, with the later declarations. Nothing when any part of the
    /// text is not a valid rule.
    static std::optional<StyleSheet> fromText(std::string_view text);

    Revududu::Parameter<bool> enabled{"enabled", true, this};
    Revududu::Parameter<std::string> name{"name", "", this};
    Revududu::SubPropertyList<StyleRule> styleRules{"styleRules", this};
};
}    // namespace RivizedPlugin
