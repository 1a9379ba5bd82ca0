#pragma once

#include "imagemath/Array.h"
#include "imagemath/ChannelReductionTpl.h"
#include "imagemath/ChannelWiseScalar.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/DeviceStrategyWrapperTpl.h"
#include "imagemath/Operators.h"

namespace Revududu::TestTrees
{
/// The shape of the in-place pull-back: channel c of the result is the channel sum of the
/// field times row c of `matrix`, the three sums combined and capped at PreferGpu.
inline auto matrixTimesField(SharedImage& field, const Eigen::Matrix3d& matrix)
{
    using namespace ImageMath;
    using Row = internal::BinaryOpTpl<ImgOps::mult, Array<SharedImage>, ChannelWiseScalar<double, 3>>;
    auto row = [&](int r) {
        return internal::ChannelReductionTpl<ImgOps::add, Row>(
            Array<SharedImage>(field) * ChannelWiseScalar<double, 3>(matrix.row(r).transpose()));
    };
    return internal::DeviceStrategyWrapperTpl(combineChannels(row(0), row(1), row(2)), DeviceStrategy::PreferGpu);
}
}    // namespace Revududu::TestTrees
