// The figures of this executable are the CPU engine's: OpenGL is turned off for the process
// before anything asks for it, so that no assignment takes the host's GPU path (measured on
// its own by imagemath_gl_bench).
#include <cstdlib>

namespace
{
const bool glTurnedOff = setenv("RIVIZED_GL", "0", 1) == 0;
}
