/*
 * Builds the panel that runs a collection registration and lets the user explore its result.
 * Opening it removes the pose link between the moving collection and the moving image, and closing
 * it puts the link back if there was one. In between, the widgets call straight into the
 * registration: Compute runs it, the slider interpolates the result, Reset undoes it, and the
 * image buttons warp single image sets. The interpolation and reset controls start disabled and
 * are unlocked by Compute.
 */
#include "registration/ui/ASCRegistrationController.h"

#include "model/AnatomicalStructureCollection.h"
#include "platform/data/LinkPose.h"
#include "platform/image/SharedImageSet.h"
#include "platform/ui/DisplayWidget.h"
#include "platform/ui/MainWindowBase.h"
#include "registration/ASCRegistration.h"
#include "registration/ui/RegistrationSequenceWidget.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace Revududu
{
ASCRegistrationController::ASCRegistrationController(ASCRegistration* registration)
    : DefaultAlgorithmController(registration, "", true, false)
    , m_registration(registration)
{
    // init() adds its own Compute button below the sequence editor, so the base class must not
    // show a second one.
    omitComputeButton();
}

ASCRegistrationController::~ASCRegistrationController()
{
    // m_linked becomes true only in dissolvePoseLink(), which init() reaches only with a
    // registration, so this check also keeps a null m_registration from being used below.
    if (!m_linked || !mainWindow())
        return;
    Data* movingImage = m_registration->movingData().getFirst();
    if (movingImage && m_registration->movingASC())
        mainWindow()->dataModel().linkData<LinkPose>({m_registration->movingASC(), movingImage});
}

void ASCRegistrationController::init()
{
    // The base class goes first, so the widgets added here come after its own.
    DefaultAlgorithmController::init();
    if (!m_registration)
        return;
    if (Data* movingImage = m_registration->movingData().getFirst())
        dissolvePoseLink(*movingImage);

    layout()->addWidget(new detail::RegistrationSequenceWidget(*m_registration, this));
    auto* compute = new QPushButton("Compute", this);
    layout()->addWidget(compute);

    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setVisible(true);
    slider->setValue(100);
    slider->setRange(0, 99);
    // Connected after the slider has its value, so setting it up interpolates nothing. Dividing by
    // 99, the top of the range, makes the right end exactly 1.0; position 33 gives 0.333.
    connect(slider, &QSlider::valueChanged, this, [this](int position) {
        m_registration->interpolate(position / 99.0, true, nullptr);
        if (displayWidget())
            displayWidget()->update();
    });
    auto* ends = new QHBoxLayout;
    ends->addWidget(new QLabel("0%"));
    ends->addStretch();
    ends->addWidget(new QLabel("100%"));
    auto* interpolation = new QGroupBox("Interpolate Result", this);
    auto* interpolationLayout = new QVBoxLayout(interpolation);
    interpolationLayout->addWidget(slider);
    interpolationLayout->addLayout(ends);
    layout()->addWidget(interpolation);
    interpolation->setEnabled(false);

    auto* imageButtons = new QWidget(this);
    // The layout attaches itself to the row; addImageButtons() fetches it through row.layout(), so
    // it has to exist before the calls at the end.
    new QHBoxLayout(imageButtons);
    layout()->addWidget(imageButtons);

    auto* reset = new QPushButton("Reset", this);
    reset->setEnabled(false);
    layout()->addWidget(reset);
    connect(compute, &QPushButton::clicked, this, [this, interpolation, reset] {
        interpolation->setEnabled(true);
        // Reset is offered only in the MoveMoving mode, judged by the mode at the time of the
        // click.
        reset->setEnabled(m_registration->registrationMode.value() == ASCRegistration::MoveMoving);
        onCompute();
    });
    // Only visibility follows the mode; whether the group is enabled stays as Compute and Reset
    // left it.
    m_registration->registrationMode.signalValueChanged.connect(this, [this, interpolation] {
        interpolation->setVisible(m_registration->registrationMode.value() != ASCRegistration::RawResult);
    });
    connect(reset, &QPushButton::clicked, this, [this, interpolation, reset] {
        m_registration->reset();
        interpolation->setEnabled(false);
        reset->setEnabled(false);
    });

    addImageButtons(*imageButtons, m_registration->fixedASC(), true);
    addImageButtons(*imageButtons, m_registration->movingASC(), false);
}

void ASCRegistrationController::dissolvePoseLink(Data& movingImage)
{
    if (!mainWindow() || !m_registration->movingASC())
        return;
    DataModel& model = mainWindow()->dataModel();
    const std::vector<Data*> pair{m_registration->movingASC(), &movingImage};
    // The link has to be looked up before it is removed, since the destructor relies on this
    // answer.
    m_linked = model.hasLink<LinkPose>(pair);
    model.unlinkData<LinkPose>(pair);
    // Nothing to join again once either is gone.
    for (Data* data : pair)
        data->signalDeleted.connect(this, [this](Data const*) { m_linked = false; });
}

void ASCRegistrationController::addImageButtons(QWidget& row, Data* collection, bool pullback)
{
    if (!mainWindow() || !collection)
        return;
    DataModel& model = mainWindow()->dataModel();
    const DataGroup* group = model.getParent(collection);
    // Directly below the top level, the siblings would be all top-level image sets rather than
    // those grouped with this collection, so no buttons are made.
    if (!group || group == &model.topLevelGroup())
        return;
    const std::vector<SharedImageSet*> images = group->children().getAll<SharedImageSet>();
    for (std::size_t i = 0; i < images.size(); ++i)
    {
        const QString title = QString(pullback ? "Pullback " : "Pushforward ") + QString::fromStdString(images[i]->name());
        auto* button = new QPushButton(title, &row);
        row.layout()->addWidget(button);
        // The list is captured by value because the handler outlives this call, but its pointers
        // do not keep the image sets alive.
        connect(button, &QPushButton::clicked, this, [this, images, i, pullback] {
            if (pullback)
                m_registration->mapBackward(*images[i]);
            else
                m_registration->mapForward(*images[i]);
        });
        // The button holds on to its image set: once that is deleted it can no longer be used.
        images[i]->signalDeleted.connect(this, [button = QPointer<QPushButton>(button)](Data const*) {
            if (button)
                button->setEnabled(false);
        });
    }
}
}    // namespace Revududu
