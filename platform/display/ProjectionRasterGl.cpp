/*
 * Renders path lengths, silhouettes, lines and discs with OpenGL and reads them back as one float
 * per pixel. Each entry point checks for a current context, fetches the program for its stages,
 * turns its input into vertices and, for meshes, indices, and leaves the drawing to renderPass,
 * which makes its GL objects for that one call. The programs are shared between calls in a map
 * without a lock; that holds because Context::current() is null off the main thread and the entry
 * points then return before reaching it. An empty optional means failure, while a vector of zeros
 * is a valid picture of nothing.
 */
#include "platform/display/ProjectionRasterGl.h"

#include "platform/display/FrameProjection.h"
#include "platform/display/ProjectedTriangles.h"
#include "platform/display/ProjectionShaderRepository.h"
#include "platform/gl/Context.h"
#include "platform/gl/Program.h"

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <string>

namespace Revududu::ProjectionRasterGl
{
namespace
{
/// The programs of the GL thread by their stages, built once; a program that does not build is
/// asked for again next time. Kept to the end of the process, as the context is.
std::shared_ptr<GL::Program> program(const std::string& geometry, const std::string& fragment)
{
    // The host's stage paths lie in this repository, so it has to be announced before a program is
    // built from resources.
    ProjectionShaderRepository::announce();
    static auto* const programs = new std::map<std::pair<std::string, std::string>, std::shared_ptr<GL::Program>>;
    // A reference into the map, so the assignment below stores the program; a failed build leaves
    // the null entry in place, which is what causes the next try.
    std::shared_ptr<GL::Program>& cached = (*programs)[{geometry, fragment}];
    if (!cached)
        cached = GL::Program::createVertexGeometryFragment(ProjectionShaderRepository::path("Projection.vert"), geometry,
                                                           fragment, {}, GL::Program::FromResources);
    return cached;
}

std::string host(const char* file)
{
    return ProjectionShaderRepository::path(file);
}

enum class Blend
{
    // Sums the fragments of a pixel, as path lengths need: entries and exits arrive as separate
    // signed values.
    Add,
    // The last fragment stands, so overlapping shapes still give 1 and not 2.
    Replace,
};

/// One pass: the vertices (world, as floats) drawn as `mode` with the indices (none: in order)
/// into a cleared one-channel float target of the frame's size, read back row by row.
std::optional<std::vector<float>> renderPass(GL::Program& program, const FrameProjection& frame, double width,
                                             const std::vector<Eigen::Vector3d>& vertices,
                                             const std::vector<std::uint32_t>& indices, GLenum mode, Blend blend)
{
    GL::Context* context = GL::Context::current();
    // Tested before the size is used: a negative width would turn into a huge number in the cast
    // below.
    if (!context || frame.width <= 0 || frame.height <= 0)
        return std::nullopt;
    // Multiplied as std::size_t because int may not hold the product: 50000 · 50000 is 2.5e9,
    // above 2147483647.
    std::vector<float> result(std::size_t(frame.width) * std::size_t(frame.height), 0.0f);
    if (vertices.empty())
        return result;

    GLuint texture = 0;
    GLuint framebuffer = 0;
    GLuint vertexArray = 0;
    GLuint buffers[2] = {0, 0};
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    // A float format keeps negative values and values above 1, both of which occur while path
    // lengths are summed.
    glTextureStorage2D(texture, 1, GL_R32F, frame.width, frame.height);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    // Remembered instead of returning here, so that the deletions at the end run in either case.
    const bool complete = glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    std::vector<float> positions;
    positions.reserve(vertices.size() * 3);
    for (const Eigen::Vector3d& v : vertices)
        positions.insert(positions.end(), {float(v.x()), float(v.y()), float(v.z())});
    glCreateBuffers(2, buffers);
    glNamedBufferData(buffers[0], GLsizeiptr(positions.size() * sizeof(float)), positions.data(), GL_STATIC_DRAW);
    glCreateVertexArrays(1, &vertexArray);
    // Each vertex takes 12 bytes, three packed floats, and feeds attribute 0, the location of
    // `position` in Projection.vert.
    glVertexArrayVertexBuffer(vertexArray, 0, buffers[0], 0, 3 * sizeof(float));
    glEnableVertexArrayAttrib(vertexArray, 0);
    glVertexArrayAttribFormat(vertexArray, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vertexArray, 0, 0);
    if (!indices.empty())
    {
        glNamedBufferData(buffers[1], GLsizeiptr(indices.size() * sizeof(std::uint32_t)), indices.data(),
                          GL_STATIC_DRAW);
        glVertexArrayElementBuffer(vertexArray, buffers[1]);
    }

    if (complete)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, frame.width, frame.height);
        const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // New texture storage has undefined contents; 0 is the answer for pixels that nothing
        // covers.
        glClearBufferfv(GL_COLOR, 0, zero);
        glDisable(GL_DEPTH_TEST);
        // Back faces must be drawn too: a path length is exits minus entries, and culling would
        // drop one of the two.
        glDisable(GL_CULL_FACE);
        if (blend == Blend::Add)
        {
            glEnable(GL_BLEND);
            // With both factors one, a pixel ends as the plain sum of its fragments, in whatever
            // order the triangles come.
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_ONE, GL_ONE);
        }
        program.enable();
        // The same arguments go to each program, although the stages differ in what they declare:
        // the host's mesh pass has neither u_viewport nor u_width.
        program.setArgument("u_worldToClip", frame.clipMatrix());
        program.setArgument("u_source", frame.sourceVector());
        program.setArgument("u_viewport", Eigen::Vector4d(frame.width, frame.height, 0.0, 0.0));
        program.setArgument("u_width", width);
        glBindVertexArray(vertexArray);
        if (indices.empty())
            glDrawArrays(mode, 0, GLsizei(vertices.size()));
        else
            glDrawElements(mode, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
        glBindVertexArray(0);
        program.disable();
        // Switched off after either mode, so that a later Replace pass does not inherit the sum.
        glDisable(GL_BLEND);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Rows come back from window row 0 upwards, which matches pixel (i, j) at j · width + i.
        glGetTextureImage(texture, 0, GL_RED, GL_FLOAT, GLsizei(result.size() * sizeof(float)), result.data());
    }

    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(2, buffers);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    // checkErrors() stands first so that it also runs for an incomplete framebuffer; errors left
    // in the queue would be blamed on a later pass.
    if (!context->checkErrors("Rendering a projection") || !complete)
        return std::nullopt;
    return result;
}

// Flattens the faces into one index list and keeps the corner order, from which the geometry stage
// tells front from back.
std::vector<std::uint32_t> faceIndices(const ProjectedTriangles& triangles)
{
    std::vector<std::uint32_t> indices;
    indices.reserve(triangles.faces.size() * 3);
    for (const auto& f : triangles.faces)
        indices.insert(indices.end(), f.begin(), f.end());
    return indices;
}
}    // namespace

std::optional<std::vector<float>> pathLengths(const ProjectedTriangles& triangles, const FrameProjection& frame)
{
    return pathLengthsWith(host("ProjectionXRay.frag"), triangles, frame);
}

// Draws all faces additively and leaves the value of each fragment to the given shader. The path
// is part of the cache key, so a program already built for it is used again.
std::optional<std::vector<float>> pathLengthsWith(const std::string& fragmentShader,
                                                  const ProjectedTriangles& triangles, const FrameProjection& frame)
{
    if (!GL::Context::current())
        return std::nullopt;
    const auto p = program(host("ProjectionFacing.geom"), fragmentShader);
    if (!p)
        return std::nullopt;
    // The vertices are held back as well: with vertices but no indices, renderPass would draw them
    // in order as triangles.
    if (triangles.faces.empty())
        return renderPass(*p, frame, 0.0, {}, {}, GL_TRIANGLES, Blend::Add);
    return renderPass(*p, frame, 0.0, triangles.vertices, faceIndices(triangles), GL_TRIANGLES, Blend::Add);
}

// The geometry stage reads six vertices per face: corners at 0, 2 and 4, and the neighbours' far
// corners at 1, 3 and 5.
std::optional<std::vector<float>> silhouette(const ProjectedTriangles& triangles, const FrameProjection& frame,
                                             double width)
{
    if (!GL::Context::current())
        return std::nullopt;
    const auto p = program(host("ProjectionSilhouette.geom"), host("ProjectionCoverage.frag"));
    if (!p)
        return std::nullopt;
    if (triangles.faces.empty())
        return renderPass(*p, frame, width, {}, {}, GL_TRIANGLES_ADJACENCY, Blend::Replace);
    return renderPass(*p, frame, width, triangles.vertices, triangles.adjacency(), GL_TRIANGLES_ADJACENCY,
                      Blend::Replace);
}

std::optional<std::vector<float>> lines(const std::vector<ProjectionRasterCpu::Segment>& segments,
                                        const FrameProjection& frame, double width)
{
    if (!GL::Context::current())
        return std::nullopt;
    const auto p = program(host("ProjectionLines.geom"), host("ProjectionCoverage.frag"));
    if (!p)
        return std::nullopt;
    // GL_LINES takes the vertices in pairs: segments A–B and C–D become A, B, C, D, with no line
    // from B to C.
    std::vector<Eigen::Vector3d> ends;
    for (const auto& [from, to] : segments)
    {
        ends.push_back(from);
        ends.push_back(to);
    }
    return renderPass(*p, frame, width, ends, {}, GL_LINES, Blend::Replace);
}

// Sends one vertex per point, with the diameter as u_width; the geometry stage puts a square
// around it and the fragment stage cuts out the disc.
std::optional<std::vector<float>> discs(const std::vector<Eigen::Vector3d>& points, const FrameProjection& frame,
                                        double diameter)
{
    if (!GL::Context::current())
        return std::nullopt;
    const auto p = program(host("ProjectionDiscs.geom"), host("ProjectionDisc.frag"));
    if (!p)
        return std::nullopt;
    return renderPass(*p, frame, diameter, points, {}, GL_POINTS, Blend::Replace);
}
}    // namespace Revududu::ProjectionRasterGl
