#pragma once

#include "imagemath/DevicePlacement.h"
#include "imagemath/ExprBaseTpl.h"
#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"
#include "platform/imagemath/CastWrapperGl.h"
#include "platform/imagemath/UnaryWrapperBase.h"

#include <Eigen/Core>

#include <cstddef>
#include <type_traits>

namespace Revududu::ImageMath::internal
{
/// Converts its operand's value to the floating-point type T and back to double: a float cast
/// rounds every value to the nearest single-precision one (0 and 1 of a comparison stay
/// exact; NaN stays NaN). Grid, channels, image count and device strategy are the operand's,
/// and so is the reported pixel type: the cast does not change what the node reports, only
/// the value. Holds a full copy of the operand.
template <class E, class T>
    requires std::is_floating_point_v<T>
class CastWrapperTpl : public ExprBaseTpl<CastWrapperTpl<E, T>>, public UnaryWrapperBase, public CastWrapperGl
{
public:
    static constexpr bool readsVoxel = E::readsVoxel;
    static constexpr bool fixedElementType = E::fixedElementType;
    static constexpr int fixedChannels = E::fixedChannels;

    explicit CastWrapperTpl(const E& operand)
        : CastWrapperGl(CastWrapperGl::castType<T>())
        , m_operand(operand)
    {
    }
    CastWrapperTpl(const CastWrapperTpl& other)
        : CastWrapperTpl(other.m_operand)
    {
    }

    ImageDescriptor imgDesc() const override { return m_operand.imgDesc(); }
    int numImgs() const override { return m_operand.numImgs(); }
    DeviceStrategy deviceStrategy() const override { return m_operand.deviceStrategy(); }
    const GlExprInterface& operand() const override { return m_operand; }
    GlExprInterface& operand() override { return m_operand; }

    const E& converted() const { return m_operand; }

    double eval(std::size_t i, const Eigen::Vector4i& position) const
    {
        return static_cast<double>(static_cast<T>(m_operand.eval(i, position)));
    }
    template <int N>
    RIVIZED_VOXEL_INLINE void evalVoxel(std::size_t voxel, const Eigen::Vector4i& position, int channels,
                                        double* out, VoxelFrame* frame = nullptr) const
    {
        m_operand.template evalVoxel<N>(voxel, position, channels, out, frame);
        forEachChannel<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE {
            out[c] = static_cast<double>(static_cast<T>(out[c]));
        });
    }
    bool readableFor(const ImageDescriptor& grid) const { return m_operand.readableFor(grid); }

    template <class U>
    auto convertToMemImgExpr() const
    {
        auto typed = m_operand.template convertToMemImgExpr<U>();
        return CastWrapperTpl<decltype(typed), T>(typed);
    }

    auto convertToSharedImgExpr(std::size_t i) const
    {
        auto frame = m_operand.convertToSharedImgExpr(i);
        return CastWrapperTpl<decltype(frame), T>(frame);
    }

private:
    E m_operand;
};
}    // namespace Revududu::ImageMath::internal
