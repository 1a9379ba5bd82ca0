#pragma once

#include <string>

namespace Revududu::ImageMath::internal
{
/// The GLSL type of a value of `channels` channels: "float" for one, "vecN" otherwise.
inline std::string glslValueType(int channels)
{
    return channels == 1 ? std::string("float") : "vec" + std::to_string(channels);
}
}    // namespace Revududu::ImageMath::internal
