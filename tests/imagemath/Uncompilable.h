#pragma once

#include "imagemath/DeviceStrategyWrapperTpl.h"

#include <string>

namespace Revududu::Testing
{
/// A tree whose GLSL text no compiler accepts, offered to the GPU; on the CPU it is its operand.
template <class E>
class Uncompilable : public ImageMath::internal::DeviceStrategyWrapperTpl<E>
{
public:
    explicit Uncompilable(const E& operand)
        : ImageMath::internal::DeviceStrategyWrapperTpl<E>(operand, ImageMath::DeviceStrategy::PreferGpu)
    {
    }
    std::string evalString(bool root) const override
    {
        return ImageMath::internal::DeviceStrategyWrapperTpl<E>::evalString(root) + " +* not GLSL";
    }
};
}    // namespace Revududu::Testing
