#pragma once

#include "imagemath/DevicePlacement.h"
#include "imagemath/DeviceStrategyWrapperGl.h"
#include "imagemath/ExprBaseTpl.h"
#include "imagemath/SharedVoxel.h"
#include "platform/imagemath/UnaryWrapperBase.h"

#include <Eigen/Core>

#include <cstddef>
#include <utility>

namespace Revududu::ImageMath::internal
{
/// Passes its operand's value through unchanged and caps the tree's device strategy at a
/// stored value (the system's trees store PreferGpu, which sends them to the GPU evaluator
/// wherever their data lie). Holds a full copy of the operand.
template <class E>
class DeviceStrategyWrapperTpl : public ExprBaseTpl<DeviceStrategyWrapperTpl<E>>,
                                 public UnaryWrapperBase,
                                 public DeviceStrategyWrapperGl
{
public:
    static constexpr bool readsVoxel = E::readsVoxel;
    static constexpr bool fixedElementType = E::fixedElementType;
    static constexpr int fixedChannels = E::fixedChannels;

    DeviceStrategyWrapperTpl(const E& operand, DeviceStrategy strategy)
        : m_operand(operand)
        , m_strategy(strategy)
    {
    }

    ImageDescriptor imgDesc() const override { return m_operand.imgDesc(); }
    int numImgs() const override { return m_operand.numImgs(); }
    /// The smaller of the operand's strategy and the stored one.
    DeviceStrategy deviceStrategy() const override
    {
        return combineStrategies({m_operand.deviceStrategy(), m_strategy});
    }
    const GlExprInterface& operand() const override { return m_operand; }
    GlExprInterface& operand() override { return m_operand; }

    const E& wrapped() const { return m_operand; }
    DeviceStrategy storedStrategy() const { return m_strategy; }

    double eval(std::size_t i, const Eigen::Vector4i& position) const
    {
        return m_operand.eval(i, position);
    }
    template <int N>
    [[gnu::always_inline]] void evalVoxel(std::size_t voxel, const Eigen::Vector4i& position, int channels,
                                          double* out, VoxelFrame* frame = nullptr) const
    {
        m_operand.template evalVoxel<N>(voxel, position, channels, out, frame);
    }
    bool readableFor(const ImageDescriptor& grid) const { return m_operand.readableFor(grid); }

    template <class U>
    auto convertToMemImgExpr() const
    {
        auto typed = m_operand.template convertToMemImgExpr<U>();
        return DeviceStrategyWrapperTpl<decltype(typed)>(typed, m_strategy);
    }

    auto convertToSharedImgExpr(std::size_t i) const
    {
        auto frame = m_operand.convertToSharedImgExpr(i);
        return DeviceStrategyWrapperTpl<decltype(frame)>(frame, m_strategy);
    }

private:
    E m_operand;
    DeviceStrategy m_strategy;
};
}    // namespace Revududu::ImageMath::internal
