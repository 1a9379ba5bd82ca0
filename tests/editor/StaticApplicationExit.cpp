// A program whose QApplication outlives main, as some hosts keep it: a static object, destroyed
// among the other statics after main returns. It opens a structure menu with the editor's
// additional features and inspects the structure, so that the properties box exists and is
// shown, and returns; the process must then end without a crash, whichever of the application
// and the editor's list of features is destroyed first.
//   editor_static_application_exit application-first   the application outlives the list
//   editor_static_application_exit features-first      the list outlives the application
#include "editor/ui/ASPropertiesBox.h"
#include "editor/ui/AdditionalFeatures.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/ui/ExpandableGroupBox.h"
#include "platform/ui/OffscreenLeakSuppressions.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <cstdio>
#include <memory>
#include <string>

using namespace Revududu;

int main(int argc, char** argv)
{
    const std::string order = argc == 2 ? argv[1] : "";
    if (order != "application-first" && order != "features-first")
    {
        std::fprintf(stderr, "usage: editor_static_application_exit application-first|features-first\n");
        return 2;
    }
    using Features = ASCAlgorithmController::AdditionalFeatures;
    // Statics go in the reverse order of their construction: made first, destroyed last.
    if (order == "features-first")
        Features::instance();
    static int applicationArgc = 1;
    static char* applicationArgv[] = {argv[0], nullptr};
    static QApplication application(applicationArgc, applicationArgv);

    GenericASC collection;
    collection.addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>("L1"));
    Features::instance().populateMenuEntries();
    QMenu menu;
    for (const auto& entry : Features::instance().menuEntries())
        entry(&menu, *collection.anatomicalStructure(0), collection, nullptr);
    for (QAction* action : menu.actions())
        if (action->text() == "Inspect properties")
            action->trigger();
    if (!Features::instance().propertiesBox() || !Features::instance().propertiesBox()->box().isVisible())
    {
        std::fprintf(stderr, "the properties box was not shown\n");
        return 1;
    }
    return 0;
}
