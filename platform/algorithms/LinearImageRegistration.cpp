/*
 * Passes both image sets on to ParametricImageRegistration and adds no state of its own.
 */
#include "platform/algorithms/LinearImageRegistration.h"

namespace Revududu
{
LinearImageRegistration::LinearImageRegistration(SharedImageSet* fixed, SharedImageSet* moving)
    : ParametricImageRegistration(fixed, moving)
{
}

LinearImageRegistration::~LinearImageRegistration() = default;
}    // namespace Revududu
