#pragma once

namespace Revududu::GUI
{
/// The host's base of what shows data in views: display handlers and display-options panels
/// are handed one to redraw after they changed what is shown.
///
/// The stand-in draws nothing: it counts the redraws asked for, so that tests see them.
class DisplayBase
{
public:
    DisplayBase() = default;
    DisplayBase(const DisplayBase&) = delete;
    DisplayBase& operator=(const DisplayBase&) = delete;
    virtual ~DisplayBase();

    /// Redraws every view.
    virtual void refresh();
    /// How often refresh() was called.
    int refreshCount() const { return m_refreshCount; }

private:
    int m_refreshCount = 0;
};
}    // namespace Revududu::GUI
