#pragma once

#include <string>

namespace Revududu::ImageMath::ImgOps
{
/// GPU face of a binary operator tag: the GLSL text of the operation applied to two operand
/// texts. Tags hold no data; their CPU value rule is the tag's own (see imagemath/ImgOps.h).
class BinaryImgOpGl
{
public:
    virtual ~BinaryImgOpGl() = default;
    /// The GLSL text of the operation on the operand texts `a` and `b`, inserted unchanged.
    virtual std::string evalString(const std::string& a, const std::string& b) const = 0;
};
}    // namespace Revududu::ImageMath::ImgOps
