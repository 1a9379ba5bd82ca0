#pragma once

#include "platform/image/ImageDescriptor.h"
#include "platform/imagemath/DeviceStrategy.h"

namespace Revududu::ImageMath
{
/// The CPU-side face of every image-expression node, through which code that does not know a
/// tree's type inspects it. Values are computed on every call from the node's operands.
class ExprInterface
{
public:
    virtual ~ExprInterface() = default;
    /// The layout of the image the node produces (grid, channels, pixel type, mapping).
    virtual ImageDescriptor imgDesc() const = 0;
    /// How many images the node spans: 0 for constants, 1 for one image, the frame count of an
    /// image set.
    virtual int numImgs() const = 0;
    virtual DeviceStrategy deviceStrategy() const = 0;
};
}    // namespace Revududu::ImageMath
