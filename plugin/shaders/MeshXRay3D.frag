#version 450 core
// The fragment stage of the X-ray pass over a closed mesh in a projective view, after the
// host's projection vertex and facing geometry stages. Every fragment writes its distance from
// the X-ray source, negative where its triangle turns its front to the source (the ray enters)
// and positive where it turns away (the ray leaves): with additive blending a pixel sums the
// length of its ray inside the mesh. Without a point source (u_source.w = 0) the rays are
// parallel to u_source.xyz, and the depth along them stands for the distance.

uniform vec4 u_source;

in vec3 rayPosition;
flat in float facing;
out vec4 pathLength;

void main()
{
    float d = u_source.w != 0.0 ? distance(rayPosition, u_source.xyz) : dot(rayPosition, u_source.xyz);
    pathLength = vec4(facing > 0.0 ? -d : d, 0.0, 0.0, 1.0);
}
