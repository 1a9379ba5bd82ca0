/*
 * Moves the collections that a registration creates for its fixed and moving side into the data
 * model and displays them. Each arrives through a signal, is taken over from the registration,
 * added to the model and moved to the input data it belongs to. On the moving side, a pose link
 * between the data and the new collection is dissolved for the panel's lifetime and restored by
 * the destructor.
 */
#include "registration/ui/DefaultASCRegistrationController.h"

#include "model/AnatomicalStructureCollection.h"
#include "platform/data/LinkPose.h"
#include "platform/ui/DataWidget.h"
#include "platform/ui/DisplayWidgetMulti.h"
#include "platform/ui/MainWindowBase.h"
#include "registration/ASCRegistrationInterface.h"

namespace Revududu
{
DefaultASCRegistrationController::DefaultASCRegistrationController(ASCRegistrationInterface& registration)
    : DefaultAlgorithmController(&registration, "", true, false)
    , m_registration(registration)
{
}

DefaultASCRegistrationController::~DefaultASCRegistrationController()
{
    if (!mainWindow())
        return;
    const DataList moving = m_registration.movingData();
    DataModel& model = mainWindow()->dataModel();
    // The moving data may have left the model in the meantime, so its presence is checked before
    // it is linked again.
    if (moving.size() == 1 && model.contains(moving[0]) && m_linked && m_registration.movingASC())
        model.linkData<LinkPose>({moving[0], m_registration.movingASC()});
}

void DefaultASCRegistrationController::init()
{
    DefaultAlgorithmController::init();
    m_registration.newFixedASCAvailable.connect(this, [this] { takeNewFixed(); });
    m_registration.newMovingASCAvailable.connect(this, [this] { takeNewMoving(); });
    // A collection that was ready before the connections were made has announced itself to nobody
    // here, so its signal is repeated; the handlers must already be connected.
    if (m_registration.fixedASC())
        m_registration.newFixedASCAvailable.emitSignal();
    if (m_registration.movingASC())
        m_registration.newMovingASCAvailable.emitSignal();
}

OwningDataList DefaultASCRegistrationController::postprocessOutput(OwningDataList output)
{
    const std::vector<AnatomicalStructureCollection*> collections =
        output.dataListView().getAll<AnatomicalStructureCollection>();
    // This pointer does not own the collection, which stays in the returned output; it is null
    // when the output holds none.
    m_lastOutput = collections.empty() ? nullptr : collections.front();
    return output;
}

void DefaultASCRegistrationController::onCompute()
{
    // Cleared before the run, so a computation that yields nothing does not leave the previous
    // result's pointer behind.
    m_lastOutput = nullptr;
    DefaultAlgorithmController::onCompute();
}

void DefaultASCRegistrationController::takeNewFixed()
{
    if (!mainWindow())
        return;
    std::unique_ptr<AnatomicalStructureCollection> collection = m_registration.takeNewFixedASC();
    // Nothing may be waiting, for instance when the signal is repeated after the collection was
    // already taken.
    if (!collection)
        return;
    Data* added = mainWindow()->dataModel().add(std::move(collection), "", nullptr);
    const DataList fixed = m_registration.fixedData();
    // Only a single data set gives a clear target for the move; otherwise the collection stays
    // where add() put it.
    if (fixed.size() == 1)
        mainWindow()->dataWidget().moveDataTo(DataList{added}, fixed[0]);
    showData(m_registration.movingData(), fixed);
}

void DefaultASCRegistrationController::takeNewMoving()
{
    if (!mainWindow())
        return;
    std::unique_ptr<AnatomicalStructureCollection> collection = m_registration.takeNewMovingASC();
    if (!collection)
        return;
    DataModel& model = mainWindow()->dataModel();
    Data* added = model.add(std::move(collection), "", nullptr);
    const DataList moving = m_registration.movingData();
    if (moving.size() == 1)
    {
        mainWindow()->dataWidget().moveDataTo(DataList{added}, moving[0]);
        const std::vector<Data*> pair{moving[0], added};
        // Read before the unlinking below, since afterwards the answer would be lost to the
        // destructor.
        m_linked = model.hasLink<LinkPose>(pair);
        model.unlinkData<LinkPose>(pair);
    }
    showData(m_registration.fixedData(), moving);
}

void DefaultASCRegistrationController::showData(const DataList& first, const DataList& second)
{
    // The cast gives null both without a display and with one of another type, and the view is
    // then left as it is.
    auto* display = qobject_cast<DisplayWidgetMulti*>(displayWidget());
    if (!display)
        return;
    DataList shown = first;
    shown.add(second);
    display->setVisibleData(shown);
}
}    // namespace Revududu
