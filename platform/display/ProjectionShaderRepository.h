#pragma once

#include "platform/core/Resource.h"

#include <string>

namespace Revududu
{
/// The host's plain-text shaders of projective views, served as "HostShaders/<file>" once
/// announce() ran (the host does so at start-up, its projective renderers before they build
/// their programs). Programs of a projective view draw into a viewport
/// of the frame's size with pixel row j at window row j:
///
/// - "Projection.vert": takes `layout(location = 0) in vec3 position` (world, mm) and
///   `uniform mat4 u_worldToClip`; hands on `out vec3 worldPosition`.
/// - "ProjectionFacing.geom": passes each triangle on with `out vec3 rayPosition` (world) and
///   `flat out float facing`, +1 for a triangle that turns its front to the source, else −1;
///   `uniform vec4 u_source` is the source (x, y, z, 1) or the rays' direction (x, y, z, 0).
/// - "ProjectionXRay.frag": the host's mesh pass: writes −d for facing triangles and +d for the
///   others, d the distance from the source (the depth along the direction), so that additive
///   blending sums the path length through a closed mesh.
/// - "ProjectionSilhouette.geom": triangles with adjacency to the silhouette edges widened to
///   `uniform float u_width` pixels (`uniform vec4 u_viewport`, width and height first).
/// - "ProjectionLines.geom": lines widened the same way; "ProjectionDiscs.geom": points to
///   discs of diameter `u_width` (`flat out vec3 disc`: centre in pixels and radius).
/// - "ProjectionCoverage.frag" writes 1; "ProjectionDisc.frag" writes 1 inside the disc.
class ProjectionShaderRepository : public Resource::Repository
{
public:
    static constexpr const char* repositoryName = "HostShaders";

    /// Announces the repository to the host's resources, the first time only; it stays to the
    /// end of the process.
    static const ProjectionShaderRepository& announce();

    std::string name() const override { return repositoryName; }
    bool contains(std::string_view fileName) const override;
    std::optional<ByteBuffer> query(std::string_view fileName) const override;

    /// "HostShaders/" and the file name.
    static std::string path(const std::string& fileName) { return std::string(repositoryName) + "/" + fileName; }
};
}    // namespace Revududu
