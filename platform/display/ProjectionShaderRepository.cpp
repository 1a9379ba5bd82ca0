/*
 * Holds the GLSL text of the projection shaders and serves it by file name to the resource
 * registry. shaders() assembles the texts, the geometry stages from shared pieces of GLSL, files()
 * keeps the result, and contains() and query() look names up in it. The pieces go in after the
 * #version line, which GLSL wants first, and widenSegment has to follow pixelSpace, whose
 * functions it calls. A piece declares the uniforms it uses, so a shader that includes it must not
 * declare them again.
 */
#include "platform/display/ProjectionShaderRepository.h"

#include <map>

namespace Revududu
{
namespace
{
// Pixel positions: the centre of pixel (i, j) is (i, j); window coordinates are 0.5 further.
constexpr const char* pixelSpace = R"(
uniform vec4 u_viewport;
vec2 toPixel(vec4 clip) { return (clip.xy / clip.w + 1.0) * 0.5 * u_viewport.xy - 0.5; }
vec4 toClip(vec2 pixel) { return vec4((pixel + 0.5) / u_viewport.xy * 2.0 - 1.0, 0.0, 1.0); }
)";

// With w = 0, u_source.xyz is the direction of the rays, so its negative points back to the
// source. The triangle (0,0,0), (1,0,0), (0,1,0) has the normal (0,0,1) and faces a source at
// (0,0,5), the product being 5. A triangle seen edge-on gives 0 and counts as turned away.
constexpr const char* facingRule = R"(
uniform vec4 u_source;
// Whether the triangle turns its counter-clockwise side to the source.
bool facesSource(vec3 a, vec3 b, vec3 c)
{
    vec3 towardsSource = u_source.w != 0.0 ? u_source.xyz - a : -u_source.xyz;
    return dot(cross(b - a, c - a), towardsSource) > 0.0;
}
)";

// Widening in pixels keeps the width the same at any depth. From (10, 5) to (20, 5) with width 4,
// t is (1, 0), n is (0, 1) and h is 2, which gives the rectangle from (8, 3) to (22, 7). A segment
// that projects to a single point has no direction and emits nothing.
constexpr const char* widenSegment = R"(
uniform float u_width;
// The segment as a rectangle u_width wide, reaching u_width / 2 past its ends; nothing when an
// end lies behind the source.
void emitSegment(vec4 c0, vec4 c1)
{
    if (c0.w <= 0.0 || c1.w <= 0.0)
        return;
    vec2 p0 = toPixel(c0);
    vec2 p1 = toPixel(c1);
    float len = length(p1 - p0);
    if (len <= 0.0)
        return;
    vec2 t = (p1 - p0) / len;
    vec2 n = vec2(-t.y, t.x);
    float h = 0.5 * u_width;
    gl_Position = toClip(p0 - t * h - n * h);
    EmitVertex();
    gl_Position = toClip(p0 - t * h + n * h);
    EmitVertex();
    gl_Position = toClip(p1 + t * h - n * h);
    EmitVertex();
    gl_Position = toClip(p1 + t * h + n * h);
    EmitVertex();
    EndPrimitive();
}
)";

// The transparent std::less<> allows lookups by std::string_view without building a std::string.
std::map<std::string, std::string, std::less<>> shaders()
{
    std::map<std::string, std::string, std::less<>> files;
    files["Projection.vert"] = R"(#version 450 core
layout(location = 0) in vec3 position;
uniform mat4 u_worldToClip;
out vec3 worldPosition;
void main()
{
    worldPosition = position;
    gl_Position = u_worldToClip * vec4(position, 1.0);
}
)";
    // The facing is worked out from world positions, so it does not depend on the handedness of
    // the clip matrix.
    files["ProjectionFacing.geom"] = std::string(R"(#version 450 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in vec3 worldPosition[];
out vec3 rayPosition;
flat out float facing;
)") + facingRule + R"(
void main()
{
    float f = facesSource(worldPosition[0], worldPosition[1], worldPosition[2]) ? 1.0 : -1.0;
    for (int i = 0; i < 3; ++i)
    {
        rayPosition = worldPosition[i];
        facing = f;
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
)";
    // A ray that enters at 500 mm and leaves at 530 mm sums to −500 + 530 = 30. The distance is
    // taken per fragment because it does not vary linearly across a triangle. For parallel rays
    // the depth is in mm only if the direction has unit length.
    files["ProjectionXRay.frag"] = R"(#version 450 core
uniform vec4 u_source;
in vec3 rayPosition;
flat in float facing;
out vec4 pathLength;
void main()
{
    float d = u_source.w != 0.0 ? distance(rayPosition, u_source.xyz) : dot(rayPosition, u_source.xyz);
    pathLength = vec4(facing > 0.0 ? -d : d, 0.0, 0.0, 1.0);
}
)";
    // The facing triangle alone emits an edge, so the two faces that share it do not both draw it.
    // The neighbour runs along the edge the other way, hence b before a. For e = 2 the edge goes
    // from 4 to (4 + 2) % 6 = 0, with the neighbour's corner at 5.
    files["ProjectionSilhouette.geom"] = std::string(R"(#version 450 core
layout(triangles_adjacency) in;
layout(triangle_strip, max_vertices = 12) out;
in vec3 worldPosition[];
)") + pixelSpace + facingRule + widenSegment + R"(
void main()
{
    if (!facesSource(worldPosition[0], worldPosition[2], worldPosition[4]))
        return;
    for (int e = 0; e < 3; ++e)
    {
        int a = 2 * e;
        int b = (2 * e + 2) % 6;
        if (!facesSource(worldPosition[b], worldPosition[a], worldPosition[a + 1]))
            emitSegment(gl_in[a].gl_Position, gl_in[b].gl_Position);
    }
}
)";
    files["ProjectionLines.geom"] = std::string(R"(#version 450 core
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;
)") + pixelSpace + widenSegment + R"(
void main()
{
    emitSegment(gl_in[0].gl_Position, gl_in[1].gl_Position);
}
)";
    // The square reaches one pixel past the radius so that rasterisation loses no pixel at the
    // rim: diameter 6 gives r = 3 and a reach of 4. Bit 0 of i picks the side in x, bit 1 the side
    // in y.
    files["ProjectionDiscs.geom"] = std::string(R"(#version 450 core
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
uniform float u_width;
flat out vec3 disc;
)") + pixelSpace + R"(
void main()
{
    vec4 c = gl_in[0].gl_Position;
    if (c.w <= 0.0)
        return;
    vec2 centre = toPixel(c);
    float r = 0.5 * u_width;
    float reach = r + 1.0;
    for (int i = 0; i < 4; ++i)
    {
        disc = vec3(centre, r);
        gl_Position = toClip(centre + vec2((i & 1) != 0 ? reach : -reach, (i & 2) != 0 ? reach : -reach));
        EmitVertex();
    }
    EndPrimitive();
}
)";
    files["ProjectionCoverage.frag"] = R"(#version 450 core
out vec4 coverage;
void main()
{
    coverage = vec4(1.0);
}
)";
    // gl_FragCoord has pixel centres at halves, so (10.5, 7.5) becomes pixel (10, 7), the space of
    // disc.xy. A centre exactly on the radius is kept.
    files["ProjectionDisc.frag"] = R"(#version 450 core
flat in vec3 disc;
out vec4 coverage;
void main()
{
    if (distance(gl_FragCoord.xy - 0.5, disc.xy) > disc.z)
        discard;
    coverage = vec4(1.0);
}
)";
    return files;
}

const std::map<std::string, std::string, std::less<>>& files()
{
    // C++ initialises this once even when several threads ask together, and the map is const
    // afterwards, so lookups need no lock.
    static const auto all = shaders();
    return all;
}

}    // namespace

const ProjectionShaderRepository& ProjectionShaderRepository::announce()
{
    // Kept to the end of the process: the resource registry may be gone before the library's
    // statics are destroyed.
    static ProjectionShaderRepository* const repository = [] {
        auto* announced = new ProjectionShaderRepository;
        Resource::addRepository(announced);
        return announced;
    }();
    return *repository;
}

bool ProjectionShaderRepository::contains(std::string_view fileName) const
{
    return files().contains(fileName);
}

// Takes the bare file name, without "HostShaders/", and gives the bytes of the text with no
// terminating zero.
std::optional<ByteBuffer> ProjectionShaderRepository::query(std::string_view fileName) const
{
    const auto found = files().find(fileName);
    if (found == files().end())
        return std::nullopt;
    return ByteBuffer(found->second.begin(), found->second.end());
}
}    // namespace Revududu
