#pragma once

#include "platform/core/Properties.h"

namespace Revududu::internal
{
/// The attribute "hidden" of a structure or stored entry (true: not shown). A set without it
/// gains "hidden" = false, with default false, so that the editors show and offer it from then
/// on.
inline bool readHiddenAttribute(Properties& attributes)
{
    bool hidden = false;
    if (!attributes.param("hidden", hidden))
    {
        attributes.setParam("hidden", false, false);
        attributes.param("hidden", hidden);
    }
    return hidden;
}
}    // namespace Revududu::internal
