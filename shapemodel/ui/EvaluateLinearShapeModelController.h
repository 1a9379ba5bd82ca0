#pragma once

#include "platform/ui/AlgorithmController.h"

#include <QWidget>

class QComboBox;

namespace Revududu
{
class EvaluateLinearShapeModel;

/// The panel for exploring a shape model: a chooser of the model structures that have
/// components, and one slider per deformation entry of the focused structure. Slider i, at v
/// (−200 to 200), sets coefficient i to v / 100, evaluates the model on the spot and redraws the
/// views. Choosing a structure focuses it in the model and in the target; every change of the
/// model's selection rebuilds the sliders at 0, as the evaluation clears its coefficients.
///
/// The panel refers to the evaluation it was made for and does not own it. At init() it hands
/// the evaluation's copy of the model to the data model, so that the shaped copy shows at once.
class EvaluateLinearShapeModelController : public QWidget, public AlgorithmController
{
    Q_OBJECT

public:
    explicit EvaluateLinearShapeModelController(EvaluateLinearShapeModel* algorithm);
    ~EvaluateLinearShapeModelController() override;

    void init() override;

private:
    void chooseStructure(int item);
    void rebuildSliders();
    void setCoefficient(int index, int sliderValue);

    EvaluateLinearShapeModel* m_evaluation;
    QComboBox* m_chooser = nullptr;
};
}    // namespace Revududu
