#pragma once

namespace Revududu::GL
{
/// How many single-precision uniform components (a mat4 takes 16) the fragment stage of a
/// program may declare on this thread's context (GL_MAX_FRAGMENT_UNIFORM_COMPONENTS; at least
/// 1024 on OpenGL 4.4); 0 without GL on this thread. Callers that size uniform arrays by their
/// data check it before compiling.
int maxFragmentUniformComponents();
}    // namespace Revududu::GL
