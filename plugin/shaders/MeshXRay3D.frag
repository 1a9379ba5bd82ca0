#version 440 core
// X-ray-like rendering of a mesh in a projective view.
