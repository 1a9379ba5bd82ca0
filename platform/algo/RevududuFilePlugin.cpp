/*
 * Default handling of what accompanies a block's payload: a null element leaves the properties
 * untouched, and loading accepts any input unread.
 */
#include "platform/algo/RevududuFilePlugin.h"

#include "platform/core/Properties.h"
#include "platform/data/Data.h"

namespace Revududu
{
void RevududuFilePlugin::customPropertiesToSave(const Data* data, Properties& properties)
{
    if (data)
        data->components().configuration(&properties);
}

bool RevududuFilePlugin::loadCustomProperties(Data*, const Properties*)
{
    return true;
}
}    // namespace Revududu
