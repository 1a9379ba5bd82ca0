#pragma once

#include "platform/ui/ControllerDecorator.h"

namespace Revududu
{
/// The host's usual frame of a controller: it can let the user resize the controller and can
/// show it folded or unfolded.
///
/// The stand-in draws nothing; it keeps what the controller asked for.
class DefaultControllerDecorator : public ControllerDecorator
{
public:
    ~DefaultControllerDecorator() override;

    /// Whether the user may resize the controller beyond its preferred size; off at first.
    void setResizable(bool resizable) { m_resizable = resizable; }
    bool isResizable() const { return m_resizable; }
    /// Whether the controller shows unfolded; unfolded at first.
    void setExpanded(bool expanded) { m_expanded = expanded; }
    bool isExpanded() const { return m_expanded; }

private:
    bool m_resizable = false;
    bool m_expanded = true;
};
}    // namespace Revududu
