/*
 * Copies the setting by writing the other component's configuration into a temporary Properties
 * object and reading it back.
 */
#include "display/ASCSetDisplayOptions.h"

#include "platform/core/Properties.h"

namespace Revududu
{
ASCSetDisplayOptions::ASCSetDisplayOptions()
{
    syncDisplayOptions.setAttribute("label", "Synchronize display options");
}

// Default construction comes first, so the parameter is bound to this component and labelled
// before the assignment configures it.
ASCSetDisplayOptions::ASCSetDisplayOptions(const ASCSetDisplayOptions& other)
    : ASCSetDisplayOptions()
{
    *this = other;
}

ASCSetDisplayOptions& ASCSetDisplayOptions::operator=(const ASCSetDisplayOptions& other)
{
    Properties configuration;
    other.configuration(&configuration);
    configure(&configuration);
    return *this;
}

ASCSetDisplayOptions::~ASCSetDisplayOptions() = default;

bool ASCSetDisplayOptions::operator==(const ASCSetDisplayOptions& other) const
{
    return syncDisplayOptions.value() == other.syncDisplayOptions.value();
}
}    // namespace Revududu
