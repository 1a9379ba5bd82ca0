#pragma once

#include "platform/ui/AlgorithmController.h"

#include <QWidget>

namespace RivizedPlugin
{
class InspectStyleSheetsAlgorithm;

/// The panel of the style-sheet inspector: a widget with a vertical box layout over the
/// inspector it was made for, which it refers to and does not own.
///
/// The list of sheets, the property page and the text editor arrive with the style-sheet
/// editor; until then init() adds nothing to the layout.
class InspectStyleSheetsController : public QWidget, public Revududu::AlgorithmController
{
    Q_OBJECT

public:
    explicit InspectStyleSheetsController(InspectStyleSheetsAlgorithm* algorithm);
    ~InspectStyleSheetsController() override;

    void init() override;
};
}    // namespace RivizedPlugin
