/*
 * Wraps one registry shared by the whole process; registering also records the identifier in the
 * host journal.
 */
#include "platform/algo/DataDisplayHandlerFactory.h"

#include "platform/core/CreatorRegistry.h"
#include "platform/core/HostJournal.h"

namespace Revududu
{
namespace
{
CreatorRegistry<DataDisplayHandlerFactory::Creator>& registry()
{
    // Built on first use, so registering works even during static initialisation.
    static CreatorRegistry<DataDisplayHandlerFactory::Creator> r;
    return r;
}
}    // namespace

void DataDisplayHandlerFactory::registerHandler(const std::string& id, Creator creator)
{
    HostJournal::record("DataDisplayHandler", id);
    registry().file(id, std::move(creator));
}

std::unique_ptr<DataDisplayHandler> DataDisplayHandlerFactory::create(const std::string& id)
{
    Creator creator = registry().find(id);
    // Calling an empty std::function would throw, hence the test.
    return creator ? creator() : nullptr;
}

std::vector<std::string> DataDisplayHandlerFactory::ids()
{
    return registry().ids();
}
}    // namespace Revududu
