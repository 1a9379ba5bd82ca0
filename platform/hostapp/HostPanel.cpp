#include "platform/hostapp/HostPanel.h"

#include "platform/algo/FactoryRegistry.h"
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
std::optional<std::string> choose(QWidget& panel, const std::string& text)
{
    const QString entry = QString::fromStdString(text);
    QComboBox* found = nullptr;
    for (QComboBox* list : panel.findChildren<QComboBox*>())
    {
        if (!list->isEnabled() || list->findText(entry, Qt::MatchExactly) < 0)
            continue;
        // A choice list of a parameter editor is reached by --edit, where its parameter is named.
        if (qobject_cast<PropertiesWidget*>(list->parentWidget()))
            continue;
        if (found)
            return fmt::format("--choose: several choice lists of the panel offer \"{}\"", text);
        found = list;
    }
    if (!found)
        return fmt::format("--choose: no choice list of the panel offers \"{}\"", text);
    found->setCurrentIndex(found->findText(entry, Qt::MatchExactly));
    return std::nullopt;
}

std::optional<std::string> press(QWidget& panel, const std::string& text)
{
    QAbstractButton* found = nullptr;
    for (QAbstractButton* button : panel.findChildren<QAbstractButton*>())
    {
        if (!button->isEnabled() || button->text().toStdString() != text)
            continue;
        if (found)
            return fmt::format("--press: the panel has several buttons \"{}\"", text);
        found = button;
    }
    if (!found)
        return fmt::format("--press: the panel has no enabled button \"{}\"", text);
    found->click();
    return std::nullopt;
}

std::optional<std::string> edit(QWidget& panel, const std::string& assignment)
{
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
        return fmt::format("--edit takes <name>=<value>, not \"{}\"", assignment);
    const std::string name = assignment.substr(0, equals);
    const QString value = QString::fromStdString(assignment.substr(equals + 1));
    QWidget* found = nullptr;
    for (const PropertiesWidget* editor : panel.findChildren<PropertiesWidget*>())
        if (QWidget* widget = editor->editor(name))
        {
            if (found)
                return fmt::format("--edit: several editors of the panel show \"{}\"", name);
            found = widget;
        }
    if (!found)
        return fmt::format("--edit: no editor of the panel shows \"{}\"", name);

    if (auto* box = qobject_cast<QCheckBox*>(found))
    {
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
        emit line->editingFinished();
    }
    else
        return fmt::format("--edit: \"{}\" cannot be edited", name);
    return std::nullopt;
}
}    // namespace

std::optional<std::string> operatePanel(Algorithm& algorithm, const std::vector<PanelStep>& steps)
{
    std::unique_ptr<AlgorithmController> controller(FactoryRegistry::get().createAlgorithmController(&algorithm));
    auto* panel = dynamic_cast<QWidget*>(controller.get());
    if (!panel)
        return "no panel is offered for the algorithm";
    controller->init();
    QApplication::processEvents();
    for (const PanelStep& step : steps)
    {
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
        if (failure)
            return failure;
        QApplication::processEvents();
    }
    return std::nullopt;
}
}    // namespace Revududu
