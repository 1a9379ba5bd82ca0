/*
 * Drives the evaluation of a shape model from a chooser and a set of sliders. The model's focus is
 * the shared state: choosing an item sets it, and the model's selection signal leads back to
 * rebuildSliders(), which brings the chooser in line and makes new sliders. A moved slider goes
 * the other way, through setCoefficient() into the evaluation's coefficients, a computation and a
 * redraw. init() has to run first, as it creates the layout and the chooser that the other methods
 * use.
 */
#include "shapemodel/ui/EvaluateLinearShapeModelController.h"

#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/ui/DisplayWidget.h"
#include "platform/ui/MainWindowBase.h"
#include "shapemodel/EvaluateLinearShapeModel.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace Revududu
{
EvaluateLinearShapeModelController::EvaluateLinearShapeModelController(EvaluateLinearShapeModel* algorithm)
    : AlgorithmController(algorithm)
    , m_evaluation(algorithm)
{
}

EvaluateLinearShapeModelController::~EvaluateLinearShapeModelController() = default;

void EvaluateLinearShapeModelController::init()
{
    OwningDataList copy = m_evaluation->takeOutput();
    if (mainWindow())
        mainWindow()->dataModel().add(std::move(copy), "", nullptr);
    else
        deliverOutput(std::move(copy));

    setLayout(new QVBoxLayout);
    m_chooser = new QComboBox;
    AnatomicalStructureCollection& model = m_evaluation->model();
    for (const AnatomicalStructure* structure : model.anatomicalStructures())
    {
        const std::string identifier = structure->identifier();
        if (structure->deformations().empty())
        {
            Log::logLazily(Log::Warning, "",
                           [&] { return "No shape model for structure " + identifier + ", skipping"; });
            continue;
        }
        m_chooser->insertItem(m_chooser->count(), QString::fromStdString(identifier));
    }
    layout()->addWidget(m_chooser);

    // Connected only after the chooser is filled: a combo box makes its first inserted item
    // current and signals it, which would otherwise focus a structure unasked.
    connect(m_chooser, qOverload<int>(&QComboBox::currentIndexChanged), m_chooser,
            [this](int item) { chooseStructure(item); });
    model.signalSelectionChanged.connect(this, [this] { rebuildSliders(); });
    // Emitted once by hand so that the first sliders come about in the same way as later ones.
    model.signalSelectionChanged.emitSignal();
}

void EvaluateLinearShapeModelController::chooseStructure(int item)
{
    if (item < 0)
        return;
    AnatomicalStructureCollection& model = m_evaluation->model();
    const int index = model.anatomicalStructureIndex(
        model.anatomicalStructureByIdentifier(m_chooser->itemText(item).toStdString()));
    // Choosing the structure already in focus changes nothing, so its sliders keep their
    // positions.
    if (index < 0 || model.focus() == index)
        return;
    model.setFocus(index);
    // Display only: the target's structures need not lie in the model's order.
    if (AnatomicalStructureCollection* target = m_evaluation->target())
        target->setFocus(index);
}

void EvaluateLinearShapeModelController::rebuildSliders()
{
    const AnatomicalStructureCollection& model = m_evaluation->model();
    const int focus = model.focus();
    // A model just loaded has no focus: then no item is current until the user chooses one.
    const AnatomicalStructure* focused = focus >= 0 && focus < model.numAnatomicalStructures()
                                             ? model.anatomicalStructure(focus)
                                             : nullptr;
    {
        // Without the blocker, setting the item here would call chooseStructure() in the middle of
        // the rebuild.
        const QSignalBlocker blocked(m_chooser);
        const int item = focused ? m_chooser->findText(QString::fromStdString(focused->identifier())) : -1;
        if (m_chooser->currentIndex() != item)
            m_chooser->setCurrentIndex(item);
    }

    // Place 0 is the chooser and stays. The layout hands over its item but not the widget in it,
    // so both are deleted.
    while (layout()->count() > 1)
    {
        QLayoutItem* previous = layout()->takeAt(1);
        delete previous->widget();
        delete previous;
    }
    if (!focused)
        return;
    for (int i = 0; i < int(focused->deformations().size()); ++i)
    {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setMinimum(-200);
        slider->setMaximum(200);
        slider->setValue(0);
        layout()->addWidget(slider);
        // Connected after the range and value are set, so building a slider evaluates nothing.
        connect(slider, &QSlider::valueChanged, slider, [this, i](int value) { setCoefficient(i, value); });
    }
}

void EvaluateLinearShapeModelController::setCoefficient(int index, int sliderValue)
{
    std::vector<double> coefficients = m_evaluation->coefficients.value();
    // Sliders may be moved in any order: with no coefficients yet, slider 2 at 150 gives 0, 0,
    // 1.5.
    if (int(coefficients.size()) <= index)
        coefficients.resize(std::size_t(index) + 1, 0.0);
    coefficients[std::size_t(index)] = sliderValue / 100.0;
    m_evaluation->coefficients.setValue(std::move(coefficients));
    m_evaluation->compute();
    if (displayWidget())
        displayWidget()->update();
}
}    // namespace Revududu
