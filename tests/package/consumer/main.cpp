// A library outside this project, using the plug-in's exported classes and the platform.

#include "model/GenericASC.h"
#include "platform/core/HostJournal.h"
#include "plugin/RivizedPlugin.h"
#include "registration/ASCRegistrationInterface.h"
#include "registration/ui/DefaultASCRegistrationController.h"
#include "platform/ui/OffscreenLeakSuppressions.h"

#include <QApplication>

#include <cstdio>

namespace
{
/// A collection registration of this library's own, shown with the plug-in's generic panel.
class OwnRegistration : public Revududu::ASCRegistrationInterface
{
public:
    // Nothing is computed; the status alone is what main turns into the exit code.
    void compute() override { setStatus(Success); }
    Revududu::DataList fixedData() const override { return {}; }
    Revududu::DataList movingData() const override { return {}; }
    Revududu::AnatomicalStructureCollection* movingASC() const override { return &m_moving; }
    Revududu::AnatomicalStructureCollection* fixedASC() const override { return &m_fixed; }

private:
    // Mutable because the const accessors above hand out pointers through which the collections
    // can be changed.
    mutable Revududu::GenericASC m_fixed;
    mutable Revududu::GenericASC m_moving;
};
}    // namespace

int main(int argc, char** argv)
{
    // The platform has to be chosen before QApplication is constructed, which reads it. A value
    // given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    RivizedPlugin::RivizedPlugin plugin;
    if (plugin.init() != 0)
        return 1;
    std::printf("%s initialised: %zu registrations\n", RivizedPlugin::RivizedPlugin::id(),
                Revududu::HostJournal::entries().size());
    // Brings the line out even if a later step ends the process abnormally.
    std::fflush(stdout);

    OwnRegistration registration;
    // The panel refers to the registration, which is declared first and therefore destroyed after
    // it.
    Revududu::DefaultASCRegistrationController panel(registration);
    panel.init();
    registration.compute();
    return registration.status() == Revududu::Algorithm::Success ? 0 : 1;
}
