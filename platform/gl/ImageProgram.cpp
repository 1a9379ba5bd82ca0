/*
 * Fills a box of a 3-D texture by drawing one viewport-covering triangle per z slice, pairing a
 * fixed vertex stage with the caller's fragment shader. The constructors only gather stage texts;
 * the inherited compiled() calls describe() for a copy of this same kind and builds that.
 * compute() needs such a compiled copy on the GL thread: it clips the box, draws slice by slice
 * through a temporary framebuffer, then puts the previous draw framebuffer and viewport back.
 */
#include "platform/gl/ImageProgram.h"

#include "platform/core/Log.h"
#include "platform/core/Resource.h"
#include "platform/gl/Context.h"
#include "platform/gl/Texture3D.h"

#include <epoxy/gl.h>

#include <fmt/format.h>

namespace Revududu::GL
{
namespace
{
constexpr std::string_view imageProgramLogCategory = "GL.Program";

// One triangle covers the viewport (the region's x-y rectangle); texCoord runs over the
// region's texels in texture coordinates of the whole texture.
constexpr const char* vertexShader = R"(#version 450 core
uniform vec2 rivized_texCoordOffset;
uniform vec2 rivized_texCoordScale;
uniform float rivized_sliceTexCoord;
out vec3 texCoord;
void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    texCoord = vec3(rivized_texCoordOffset + rivized_texCoordScale * corner, rivized_sliceTexCoord);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

std::string fragmentText(const std::string& fragmentShader, bool fragmentIsSource)
{
    if (fragmentIsSource)
        return fragmentShader;
    if (std::optional<ByteBuffer> bytes = Resource::query(fragmentShader))
        return std::string(bytes->begin(), bytes->end());
    Log::logLazily(Log::Error, imageProgramLogCategory, [&] { return "The shader resource " + fragmentShader + " is not available"; });
    // The empty text makes compiled() refuse the description, which then has a vertex stage but no
    // fragment stage.
    return {};
}
}    // namespace

ImageProgram::ImageProgram(const std::string& fragmentShader, const std::string& defines, bool fragmentIsSource)
    : Program(Sources{vertexShader, {}, fragmentText(fragmentShader, fragmentIsSource), {}}, defines)
{
}

ImageProgram::ImageProgram(Sources sources, std::string defines)
    : Program(std::move(sources), std::move(defines))
{
}

std::unique_ptr<Program> ImageProgram::describe(Sources sources, std::string defines) const
{
    // The sources already hold the vertex stage, so the private constructor takes them whole;
    // std::make_unique could not reach it.
    return std::unique_ptr<Program>(new ImageProgram(std::move(sources), std::move(defines)));
}

bool ImageProgram::compute(Texture3D& target, const Cuboid& region) const
{
    Context* context = Context::current();
    if (!context || !isCompiled())
        return false;
    const Eigen::Vector3i& dims = target.size();
    // The offset is clamped first, so dims - offset cannot be negative. On an axis of 64 texels,
    // offset 60 with size 10 is cut to 4, and offset 64 leaves 0, which counts as success with
    // nothing to draw.
    Eigen::Vector3i offset = region.offset.cwiseMax(0).cwiseMin(dims);
    Eigen::Vector3i size = region.size.isZero() ? Eigen::Vector3i(dims - offset) : region.size;
    size = size.cwiseMin(dims - offset).cwiseMax(0);
    if ((size.array() == 0).any())
        return true;

    GLuint framebuffer = 0;
    glCreateFramebuffers(1, &framebuffer);
    // The first slice is attached here to test whether the format can be drawn into, before any
    // binding changes.
    glNamedFramebufferTextureLayer(framebuffer, GL_COLOR_ATTACHMENT0, target.id(), 0, offset[2]);
    const bool drawable = glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (drawable)
    {
        GLint previousFramebuffer = 0;
        GLint previousViewport[4] = {};
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
        glGetIntegerv(GL_VIEWPORT, previousViewport);
        const Eigen::Vector3f n = dims.cast<float>();
        // With n = 64, offset 16 and size 32 the uniforms are 0.25 and 0.5; the first pixel's
        // centre then gets 0.25 + 0.5 * 0.5 / 32 = 16.5 / 64, the centre of texel 16.
        glProgramUniform2f(id(), glGetUniformLocation(id(), "rivized_texCoordOffset"), float(offset[0]) / n[0],
                           float(offset[1]) / n[1]);
        glProgramUniform2f(id(), glGetUniformLocation(id(), "rivized_texCoordScale"), float(size[0]) / n[0],
                           float(size[1]) / n[1]);
        const GLint slice = glGetUniformLocation(id(), "rivized_sliceTexCoord");
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glViewport(offset[0], offset[1], size[0], size[1]);
        glUseProgram(id());
        glBindVertexArray(context->emptyVertexArray());
        for (int z = offset[2]; z < offset[2] + size[2]; ++z)
        {
            glNamedFramebufferTextureLayer(framebuffer, GL_COLOR_ATTACHMENT0, target.id(), 0, z);
            glProgramUniform1f(id(), slice, (float(z) + 0.5f) / n[2]);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        glBindVertexArray(0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousFramebuffer));
        glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
    }
    else
        Log::logLazily(Log::Error, imageProgramLogCategory, [&] {
            return fmt::format("A texture of format 0x{:04X} cannot be drawn into", target.format().internalFormat);
        });
    glDeleteFramebuffers(1, &framebuffer);
    // checkErrors() stands first so that the error queue is emptied even when the format was
    // refused.
    return context->checkErrors("Computing an image program") && drawable;
}
}    // namespace Revududu::GL
