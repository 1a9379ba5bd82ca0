#version 440 core
// Dense displacement field of a collection deformation: every texel of the displacement texture
// receives Phi(w) - w at its world position w, Phi the inverse-distance blend of the records'
// affine predictions. The host program inserts "#define NUM_STRUCTURES <matrix count>" and
// hands in texCoord, the texture coordinate of the texel being computed.

// One record per sample: x, y, z and the index of its matrix.
layout(std430) readonly buffer Input0
{
    vec4 keypoints[];
};

// One record per sample: dx, dy, dz and 1.
layout(std430) readonly buffer Input1
{
    vec4 displacements[];
};

uniform int u_bufferSize;
uniform dmat4 u_textureToWorldMatrix;
uniform mat4 u_matrices[NUM_STRUCTURES];

in vec3 texCoord;
out vec4 displacement;

void main()
{
    vec3 w = vec3((u_textureToWorldMatrix * dvec4(texCoord, 1.0)).xyz);
    vec3 blended = vec3(0.0);
    float total = 0.0;
    for (int k = 0; k < u_bufferSize; ++k)
    {
        // Weight 1 / d^4, the squared distance clamped to [1e-8, 1e6].
        vec3 toSample = keypoints[k].xyz - w;
        float e = clamp(dot(toSample, toSample), 1e-8, 1e6);
        float weight = 1.0 / (e * e);
        // The record's prediction at w: its matrix applied to w moved by its displacement.
        mat4 m = u_matrices[int(keypoints[k].w)];
        blended += weight * (m * vec4(w + displacements[k].xyz, 1.0)).xyz;
        total += weight;
    }
    displacement = vec4(blended / total - w, 0.0);
}
