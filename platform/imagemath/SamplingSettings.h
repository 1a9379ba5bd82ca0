#pragma once

#include "platform/imagemath/MagFilter.h"
#include "platform/imagemath/Wrap.h"

#include <Eigen/Core>

namespace Revududu::ImageMath::internal
{
/// How the GPU samples an image leaf: between voxels (filter), outside the image (wrap) and the
/// value outside under Wrap::ClampToBorder (border colour, one value per channel).
struct SamplingSettings
{
    MagFilter magFilter = MagFilter::Nearest;
    Wrap wrap = Wrap::ClampToEdge;
    Eigen::Vector4f borderColor = Eigen::Vector4f::Zero();

    bool operator==(const SamplingSettings& other) const
    {
        return magFilter == other.magFilter && wrap == other.wrap && borderColor == other.borderColor;
    }
};
}    // namespace Revududu::ImageMath::internal
