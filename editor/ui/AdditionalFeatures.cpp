#include "editor/ui/AdditionalFeatures.h"

#include "editor/ui/ASPropertiesBox.h"

#include <QCoreApplication>

namespace Revududu
{
namespace
{
/// Deletes the attribute editor while the application can still take its window down: a
/// window that outlives the application crashes the toolkit when it goes.
void deletePropertiesBox()
{
    if (internal::ASPropertiesBox* box = ASCAlgorithmController::AdditionalFeatures::instance().propertiesBox())
        delete box;
}
}    // namespace

ASCAlgorithmController::AdditionalFeatures::AdditionalFeatures() = default;

ASCAlgorithmController::AdditionalFeatures::~AdditionalFeatures()
{
    // An application that outlives this list (a static one, destroyed after it) must not call
    // back into it: the routine would reach a destroyed object. The box goes now, while that
    // application can still take its window down.
    qRemovePostRoutine(&deletePropertiesBox);
    delete m_propertiesBox.data();
}

ASCAlgorithmController::AdditionalFeatures& ASCAlgorithmController::AdditionalFeatures::instance()
{
    static AdditionalFeatures features;
    return features;
}

internal::ASPropertiesBox* ASCAlgorithmController::AdditionalFeatures::propertiesBox() const
{
    return m_propertiesBox.data();
}

void ASCAlgorithmController::AdditionalFeatures::addMenuEntry(const MenuEntry& entry)
{
    m_entries.push_back(entry);
}

void ASCAlgorithmController::AdditionalFeatures::populateMenuEntries()
{
    if (m_populated)
        return;
    m_entries.push_back(&copyKey);
    m_entries.push_back(&createMask);
    properties();
    m_entries.push_back([this](QMenu* menu, AnatomicalStructure& structure, AnatomicalStructureCollection& collection,
                               MainWindowBase* mainWindow) {
        properties().viewModifyAttributes(menu, structure, collection, mainWindow);
    });
    m_entries.push_back(&setIdentifier);
    m_populated = true;
}

internal::ASPropertiesBox& ASCAlgorithmController::AdditionalFeatures::properties()
{
    if (!m_propertiesBox)
    {
        m_propertiesBox = new internal::ASPropertiesBox;
        // Whichever comes first: the end of the event loop, or the application's destructor,
        // which runs its clean-up routines before it takes the windows down.
        if (QCoreApplication* application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, m_propertiesBox.data(),
                             &deletePropertiesBox);
        qAddPostRoutine(&deletePropertiesBox);
    }
    return *m_propertiesBox;
}
}    // namespace Revududu
