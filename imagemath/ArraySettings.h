#pragma once

#include "platform/imagemath/MagFilter.h"
#include "platform/imagemath/Wrap.h"

#include <Eigen/Core>

namespace Revududu::ImageMath::internal
{
/// What an image leaf keeps besides its image, carried over when a leaf is converted to
/// another form.
struct ArraySettings
{
    /// Use stored values as they are instead of mapping them by the image's shift and scale.
    bool raw = false;
    /// GPU sampling between voxels; the CPU path ignores it.
    MagFilter magFilter = MagFilter::Nearest;
    /// GPU sampling outside the image; the CPU path ignores it.
    Wrap wrap = Wrap::ClampToEdge;
    /// Value outside the image under Wrap::ClampToBorder on the GPU.
    Eigen::Vector4f borderColor = Eigen::Vector4f::Zero();
};
}    // namespace Revududu::ImageMath::internal
