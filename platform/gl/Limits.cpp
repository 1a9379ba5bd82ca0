/*
 * Reads a driver limit, asking for the context first because GL calls need a current one.
 */
#include "platform/gl/Limits.h"

#include "platform/gl/Context.h"

#include <epoxy/gl.h>

namespace Revududu::GL
{
int maxFragmentUniformComponents()
{
    if (!Context::current())
        return 0;
    GLint limit = 0;
    glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, &limit);
    return limit;
}
}    // namespace Revududu::GL
