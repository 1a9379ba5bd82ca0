#version 440 core
// X-ray-like rendering of a mesh in a projective view. Every fragment adds its distance from
// the eye, negative on faces turned towards the eye and positive on faces turned away, so that
// with additive blending a pixel accumulates the length of its ray inside the closed mesh;
// times the attenuation per millimetre that is the line integral an X-ray image shows.

uniform float u_attenuation;

// The fragment's distance from the eye in millimetres, from the vertex stage.
in float viewDistance;
out vec4 intensity;

void main()
{
    float signedDistance = gl_FrontFacing ? -viewDistance : viewDistance;
    intensity = vec4(vec3(signedDistance * u_attenuation), 1.0);
}
