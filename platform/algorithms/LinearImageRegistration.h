#pragma once

#include "platform/algorithms/ParametricImageRegistration.h"

namespace Revududu
{
/// The host's linear image registration: a ParametricImageRegistration of the moving set onto
/// the fixed set with its default settings (rigid until setAffine(true)).
class LinearImageRegistration : public ParametricImageRegistration
{
public:
    LinearImageRegistration(SharedImageSet* fixed, SharedImageSet* moving);
    ~LinearImageRegistration() override;
};
}    // namespace Revududu
