#pragma once

#include <string>

namespace Revududu::ImageMath::ImgOps
{
/// GPU face of a unary operator tag: the GLSL text of the operation applied to one operand
/// text. Tags hold no data; their CPU value rule is the tag's own (see imagemath/ImgOps.h).
class UnaryImgOpGl
{
public:
    virtual ~UnaryImgOpGl() = default;
    /// The GLSL text of the operation on the operand text `a`, inserted unchanged.
    virtual std::string evalString(const std::string& a) const = 0;
};
}    // namespace Revududu::ImageMath::ImgOps
