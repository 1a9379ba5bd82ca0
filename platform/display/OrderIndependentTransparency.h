#pragma once

namespace Revududu::GL
{
/// The buffers with which a view blends translucent surfaces in any drawing order. Opaque:
/// renderers are given one, or none to draw as usual.
class OrderIndependentTransparency
{
public:
    OrderIndependentTransparency() = default;
    OrderIndependentTransparency(const OrderIndependentTransparency&) = delete;
    OrderIndependentTransparency& operator=(const OrderIndependentTransparency&) = delete;
};
}    // namespace Revududu::GL
