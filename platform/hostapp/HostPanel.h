#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
class Algorithm;

/// One thing a user does on an algorithm's panel before computing it.
struct PanelStep
{
    enum Kind
    {
        /// Picks the entry of that text in the one choice list that offers it.
        Choose,
        /// Presses the one enabled button of that text.
        Press,
        /// Enters a value ("<name>=<value>") into the one parameter editor that shows the
        /// parameter of that name: a check box takes "true"/"false" (or "1"/"0"), a choice list
        /// the text of an entry, a text field the text, as if typed and confirmed.
        Edit,
    };

    Kind kind;
    std::string text;
};

/// What the host does when a user works on an algorithm's panel: the controller of the
/// algorithm is made through the factories and initialised, each step is done in order as a
/// user would do it (the widgets' own signals carry it to the algorithm), events queued by a
/// step run before the next, and the controller is closed again. The algorithm keeps what the
/// panel changed: a method sequence edited, a parameter of a method entered.
///
/// Returns the reason the first step that cannot be done fails (no controller, no such entry,
/// button or parameter, or more than one), or none. Needs a QApplication.
std::optional<std::string> operatePanel(Algorithm& algorithm, const std::vector<PanelStep>& steps);
}    // namespace Revududu
