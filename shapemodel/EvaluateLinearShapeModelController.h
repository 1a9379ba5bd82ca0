#pragma once

#include "platform/ui/AlgorithmController.h"

#include <QWidget>

namespace Revududu
{
class EvaluateLinearShapeModel;

/// The panel for exploring a shape model: a widget over the evaluation it was made for, which
/// it refers to and does not own.
///
/// The structure chooser and the component sliders arrive with the shape-model subsystem;
/// until then init() builds nothing.
class EvaluateLinearShapeModelController : public QWidget, public AlgorithmController
{
    Q_OBJECT

public:
    explicit EvaluateLinearShapeModelController(EvaluateLinearShapeModel* algorithm);
    ~EvaluateLinearShapeModelController() override;

    void init() override;
};
}    // namespace Revududu
