/*
 * Builds and edits a sheet of style rules so that listeners hear one announcement per change. Both
 * configure and appendOrModify silence the signals of their intermediate steps and then emit a
 * single one. The overloads for optional selectors and single alternatives end in the Selector
 * overload, which does the editing.
 */
#include "style/StyleSheet.h"

#include "platform/core/Log.h"
#include "platform/core/SignalBlocker.h"

namespace RivizedPlugin
{
StyleSheet::StyleSheet(const std::string& sheetName)
{
    name.setValue(sheetName);
}

StyleSheet::~StyleSheet() = default;

void StyleSheet::configure(const Revududu::Properties* properties)
{
    {
        // The blocker's scope must close before the emit below, or that one announcement would be
        // silenced too.
        Revududu::SignalBlocker quiet(signalParametersChanged);
        Configurable::configure(properties);
    }
    signalParametersChanged.emitSignal();
}

void StyleSheet::appendOrModify(const Selector& selector, const Edit& edit)
{
    // Rules are matched by selector text, so with two rules of equal text only the first is
    // edited.
    const std::string text = selector.str();
    StyleRule* taken = nullptr;
    for (StyleRule& rule : styleRules)
        if (rule.selector().str() == text)
        {
            taken = &rule;
            break;
        }
    if (!taken)
    {
        {
            // The rule's own announcement below is the one the list passes on.
            Revududu::SignalBlocker quiet(styleRules.signalValueChanged);
            styleRules.append(StyleRule(selector, Revududu::Properties()));
        }
        // Looked up after the append, since the list holds its own element and not the temporary
        // passed in.
        taken = &styleRules[styleRules.size() - 1];
    }
    edit(taken->declarations());
    taken->signalParametersChanged.emitSignal();
}

bool StyleSheet::appendOrModify(const std::optional<Selector>& selector, const Edit& edit)
{
    if (!selector)
    {
        Revududu::Log::logLazily(Revududu::Log::Error, "", [&] {
            return "Attempting to append or modify style sheet with name " + name.value() + " with an invalid selector";
        });
        return false;
    }
    appendOrModify(*selector, edit);
    return true;
}

void StyleSheet::appendOrModify(const SelectorElem& alternative, const Edit& edit)
{
    appendOrModify(Selector(alternative), edit);
}
}    // namespace RivizedPlugin
