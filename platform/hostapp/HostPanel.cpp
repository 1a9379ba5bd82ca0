/*
 * Drives an algorithm's panel from text steps by finding the matching Qt widget and changing it
 * through its own setters, so that its signals reach the algorithm. Each kind of step has a
 * function that returns a reason on failure and nothing on success, and all of them search through
 * soleWidget. operatePanel runs the steps in order, lets Qt deliver queued events after each, and
 * stops at the first failure. After an edit it also looks for a refusal by the parameter itself,
 * which can only be known once those events have run.
 */
#include "platform/hostapp/HostPanel.h"

#include "platform/algo/FactoryRegistry.h"
#include "platform/core/ParameterBase.h"
#include "platform/ui/AlgorithmController.h"
#include "platform/ui/PropertiesWidget.h"

#include <fmt/format.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <memory>

namespace Revududu
{
namespace
{
// The one candidate that `pick` turns into a widget (it gives null for the others), and how many
// candidates it took: a panel step acts only when exactly one widget answers to it.
template <class Candidates, class Pick>
auto soleWidget(const Candidates& candidates, Pick pick)
{
    // The call inside decltype is not evaluated, so an empty candidate list is fine here. With
    // several matches this ends up as the last one, so callers check the count before they use it.
    decltype(pick(candidates.front())) found = nullptr;
    int count = 0;
    for (auto* candidate : candidates)
        if (auto* widget = pick(candidate))
        {
            found = widget;
            ++count;
        }
    return std::pair{found, count};
}

std::optional<std::string> choose(QWidget& panel, const std::string& text)
{
    const QString entry = QString::fromStdString(text);
    // Only enabled lists that contain the exact entry count. One whose direct parent is a
    // PropertiesWidget is passed over.
    const auto [list, count] = soleWidget(panel.findChildren<QComboBox*>(), [&](QComboBox* candidate) {
        // A choice list of a parameter editor is reached by --edit, where its parameter is named.
        const bool offers = candidate->isEnabled() && candidate->findText(entry, Qt::MatchExactly) >= 0 &&
                            !qobject_cast<PropertiesWidget*>(candidate->parentWidget());
        return offers ? candidate : nullptr;
    });
    if (count > 1)
        return fmt::format("--choose: several choice lists of the panel offer \"{}\"", text);
    if (count == 0)
        return fmt::format("--choose: no choice list of the panel offers \"{}\"", text);
    // Qt signals an index change only when the index differs, so choosing the entry already shown
    // triggers nothing.
    list->setCurrentIndex(list->findText(entry, Qt::MatchExactly));
    return std::nullopt;
}

std::optional<std::string> press(QWidget& panel, const std::string& text)
{
    const auto [button, count] = soleWidget(panel.findChildren<QAbstractButton*>(), [&](QAbstractButton* candidate) {
        // The comparison uses the text as it was set on the button, where an ampersand marking a
        // shortcut key is still present and has to be given too.
        return candidate->isEnabled() && candidate->text().toStdString() == text ? candidate : nullptr;
    });
    if (count > 1)
        return fmt::format("--press: the panel has several buttons \"{}\"", text);
    if (count == 0)
        return fmt::format("--press: the panel has no enabled button \"{}\"", text);
    // Slots connected directly have run by the time click() returns; queued ones wait for the
    // event processing in operatePanel.
    button->click();
    return std::nullopt;
}

std::optional<std::string> edit(QWidget& panel, const std::string& assignment)
{
    // The first equals sign splits the text, so a value may contain more of them: "a=b=c" enters
    // "b=c" into a. "a=" enters an empty value, and "=b" is refused because it has no name.
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
        return fmt::format("--edit takes <name>=<value>, not \"{}\"", assignment);
    const std::string name = assignment.substr(0, equals);
    const QString value = QString::fromStdString(assignment.substr(equals + 1));
    const auto [found, count] = soleWidget(panel.findChildren<PropertiesWidget*>(),
                                           [&](PropertiesWidget* editor) { return editor->editor(name); });
    if (count > 1)
        return fmt::format("--edit: several editors of the panel show \"{}\"", name);
    if (count == 0)
        return fmt::format("--edit: no editor of the panel shows \"{}\"", name);

    if (auto* box = qobject_cast<QCheckBox*>(found))
    {
        // Other spellings, such as "True" or an empty value, are refused before the box is
        // touched.
        if (value != "true" && value != "false" && value != "1" && value != "0")
            return fmt::format("--edit: \"{}\" is a check box, and \"{}\" is neither true nor false", name,
                               value.toStdString());
        box->setChecked(value == "true" || value == "1");
    }
    else if (auto* list = qobject_cast<QComboBox*>(found))
    {
        const int index = list->findText(value, Qt::MatchExactly);
        if (index < 0)
            return fmt::format("--edit: \"{}\" offers no entry \"{}\"", name, value.toStdString());
        list->setCurrentIndex(index);
    }
    else if (auto* line = qobject_cast<QLineEdit*>(found))
    {
        line->setText(value);
        // setText() does not emit this signal, which Qt sends when a user presses Enter or leaves
        // the field, so it is sent by hand for slots that wait for it.
        emit line->editingFinished();
    }
    else
        return fmt::format("--edit: \"{}\" cannot be edited", name);
    return std::nullopt;
}
// The edited parameter's refusal of the value entered, when it did not take it. The panel writes
// the whole configuration back; only the edited parameter answers for the edit.
std::optional<std::string> refusalOfEdit(const RefusedParameterValues& refused, const std::string& assignment)
{
    const std::string name = assignment.substr(0, assignment.find('='));
    // Refusals are matched by the last part of the name: "group/size" becomes "size". Without a
    // slash, rfind gives npos, and adding 1 wraps to 0, which keeps the whole name.
    const std::string ownName = name.substr(name.rfind('/') + 1);
    for (const RefusedParameterValues::Refusal& refusal : refused.refusals())
        if (refusal.name == ownName)
            return fmt::format("--edit: \"{}\" takes {}, not \"{}\"", name, refusal.accepted, refusal.text);
    return std::nullopt;
}
}    // namespace

std::optional<std::string> operatePanel(Algorithm& algorithm, const std::vector<PanelStep>& steps)
{
    std::unique_ptr<AlgorithmController> controller(FactoryRegistry::get().createAlgorithmController(&algorithm));
    // The cast gives null both when no controller was made and when the controller is not a
    // widget.
    auto* panel = dynamic_cast<QWidget*>(controller.get());
    if (!panel)
        return "no panel is offered for the algorithm";
    // Initialised, and its queued events delivered, before the first step searches the panel for
    // widgets.
    controller->init();
    QApplication::processEvents();
    for (const PanelStep& step : steps)
    {
        // An edit that a parameter reads and does not take would be dropped without a word.
        const RefusedParameterValues refused;
        std::optional<std::string> failure;
        switch (step.kind)
        {
        case PanelStep::Choose:
            failure = choose(*panel, step.text);
            break;
        case PanelStep::Press:
            failure = press(*panel, step.text);
            break;
        case PanelStep::Edit:
            failure = edit(*panel, step.text);
            break;
        }
        // Steps already done are not undone; the algorithm keeps their changes.
        if (failure)
            return failure;
        // Must come before the check for a refusal, since a queued slot may be what hands the
        // value to the parameter. The record of refusals is made anew for each step, so an earlier
        // edit cannot be blamed on this one.
        QApplication::processEvents();
        if (step.kind == PanelStep::Edit)
            if (std::optional<std::string> refusal = refusalOfEdit(refused, step.text))
                return refusal;
    }
    return std::nullopt;
}
}    // namespace Revududu
