#version 440 core
// Dense displacement field of a collection deformation: every voxel of the displacement texture
// receives Phi(x) - x at its world position, Phi the inverse-distance blend of the records'
// affine predictions. The host program inserts "#define NUM_STRUCTURES <matrix count>".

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
