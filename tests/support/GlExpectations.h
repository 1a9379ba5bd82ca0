#pragma once

#include "platform/gl/Context.h"
#include "platform/gl/VersionInfo.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"
#include "platform/image/VisitPixelType.h"

#include <cstring>

namespace Revududu::Testing
{
/// True unless the environment turns OpenGL off (RIVIZED_GL=0), as the suite's second run does.
inline bool glTurnedOn()
{
    return !GL::Context::turnedOff();
}

/// Whether this thread has OpenGL 4.4. Tests expect it exactly when it is turned on: the test
/// machines have Mesa's llvmpipe, so a missing context is a failure, not a reason to test the
/// CPU path alone.
inline bool glAvailable()
{
    return GL::versionInfo() >= Utils::Version(4, 4, 0);
}

/// Whether the image's GPU copy is a texture holding what its memory copy holds. A GPU
/// evaluation leaves its target so; a CPU one makes no GPU copy and leaves one the target had as
/// it was. Where the values do not tell the devices apart, this does, for an evaluation that
/// changed the image.
inline bool gpuCopyHoldsTheMemoryCopy(const SharedImage& image)
{
    const std::shared_ptr<const GlImage> gl = image.hasGl();
    const MemImage* mem = image.mem();
    if (!gl || !gl->texture() || !mem)
        return false;
    const std::unique_ptr<MemImage> texels = gl->download();
    return texels && visitPixelType(mem->pixelType(), [&]<class T>() {
               const auto* held = dynamic_cast<const TypedImage<T>*>(mem);
               const auto* read = dynamic_cast<const TypedImage<T>*>(texels.get());
               return held && read && held->size() == read->size() &&
                      std::memcmp(held->pointer(), read->pointer(), held->size() * sizeof(T)) == 0;
           });
}
}    // namespace Revududu::Testing
