#pragma once

#include "platform/data/OwningDataList.h"
#include "platform/ui/AlgorithmController.h"

#include <QWidget>

#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Revududu
{
class PropertiesWidget;

/// The host's ready-made panel for an algorithm: an editor of the algorithm's configuration,
/// a Compute button, one button per action the algorithm registered, and a status line.
///
/// Edits are applied to the algorithm at once (configure with the edited configuration) and the
/// editor then shows what the algorithm holds, so a value it refused reverts; the editor also
/// follows parameter changes the algorithm makes itself. Compute runs the algorithm and hands
/// its output, after postprocessOutput, to the host's output receiver.
///
/// The two flags: a resizable panel is given room to grow by the host; a panel that closes
/// after compute asks the host to close it once a compute succeeded (a one-shot conversion).
///
/// Subclasses extend init(): they call this one first, then append to layout().
class DefaultAlgorithmController : public QWidget, public AlgorithmController
{
    Q_OBJECT

public:
    DefaultAlgorithmController(Algorithm* algorithm, std::string title = "", bool resizable = false,
                               bool closesAfterCompute = false, QWidget* parent = nullptr);
    ~DefaultAlgorithmController() override;

    /// Builds the editor, the buttons and the status line; a second call does nothing.
    void init() override;
    /// The panel's vertical box layout.
    QVBoxLayout* layout() const { return m_layout; }
    bool isResizable() const { return m_resizable; }
    bool closesAfterCompute() const { return m_closesAfterCompute; }

    /// Adjusts what a compute produced before the host takes it; the list unchanged by default.
    virtual OwningDataList postprocessOutput(OwningDataList output) { return output; }

public slots:
    /// Runs the algorithm and hands its output to the host.
    virtual void onCompute();

protected:
    /// For panels that place a Compute button of their own: init() then adds none. Call it
    /// before init().
    void omitComputeButton() { m_computeButtonShown = false; }

private:
    void applyParameter();
    void showConfiguration();
    void showStatus(const QString& what, int status);

    QVBoxLayout* m_layout;
    bool m_resizable;
    bool m_closesAfterCompute;
    PropertiesWidget* m_editor = nullptr;
    QLabel* m_status = nullptr;
    bool m_initialised = false;
    bool m_computeButtonShown = true;
};
}    // namespace Revududu
