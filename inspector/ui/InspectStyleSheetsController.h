#pragma once

#include "platform/ui/AlgorithmController.h"

#include <QWidget>

namespace RivizedPlugin
{
class InspectStyleSheetsAlgorithm;

/// The panel of the style-sheet inspector: the list of the collection's style sheets with the
/// property page or text editor of one sheet (StyleSheetsWidget). It redraws the display it
/// works in whenever the collection's display options change or the inspector reloads.
///
/// It refers to the inspector it was made for and does not own it.
class InspectStyleSheetsController : public QWidget, public Revududu::AlgorithmController
{
    Q_OBJECT

public:
    explicit InspectStyleSheetsController(InspectStyleSheetsAlgorithm* algorithm);
    ~InspectStyleSheetsController() override;

    /// Builds the list model and the widget; call once.
    void init() override;

private:
    void updateDisplay();

    InspectStyleSheetsAlgorithm* m_inspector;
};
}    // namespace RivizedPlugin
