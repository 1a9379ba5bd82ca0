#pragma once

#include <string>

namespace Revududu::ImageMath::internal
{
class GlExprInterface;

/// The GLSL of one expression tree, as the host's evaluators compile it: the first steps of
/// every GPU evaluation (an assignment, a reduction).
///
/// Making it runs the tree's naming pass (the root's evalString(true)) and collects, in this
/// order, the uniform declarations and the other declarations of the tree (the integer list
/// empty, the prefix empty). The tree's names, owner flags and texts stay as this pass left
/// them until the next pass, so that the program's uniforms are set from the same tree
/// (setArguments(program, {}, "")) and its leaves bound (GlLeafTextures) afterwards.
struct GlExpressionCode
{
    /// Makes the code of `root`'s tree (see above).
    explicit GlExpressionCode(const GlExprInterface& root);

    std::string uniforms;
    std::string variables;
    /// The value's GLSL text; it reads the free variable `texCoord` (vec3).
    std::string value;

    /// What a compute shader includes to evaluate the tree: the operator prelude
    /// (glslExpressionPrelude()), the declarations, and
    /// "vec4 rivized_value(vec3 texCoord)", the value at a texture coordinate in four
    /// components (rivized_toVec4).
    std::string functions() const;
};
}    // namespace Revududu::ImageMath::internal
