/*
 * Joins the GLSL pieces of one expression tree, gathered once at construction, into the source
 * text that a kernel includes.
 */
#include "platform/imagemath/GlExpressionCode.h"

#include "platform/imagemath/GlExprInterface.h"
#include "platform/imagemath/GlslPrelude.h"

namespace Revududu::ImageMath::internal
{
GlExpressionCode::GlExpressionCode(const GlExprInterface& root)
    : value(root.evalString(true))
{
    root.getUniformDefinitionList(uniforms, {}, "");
    root.getVariableDefinitionList(variables, {}, "");
}

std::string GlExpressionCode::functions() const
{
    // The parameter has to be named texCoord, because the value's text reads it by that name.
    return glslExpressionPrelude() + uniforms + variables + "vec4 rivized_value(vec3 texCoord)\n{\n    return rivized_toVec4(" +
           value + ");\n}\n";
}
}    // namespace Revududu::ImageMath::internal
