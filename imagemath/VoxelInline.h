#pragma once

// RIVIZED_VOXEL_INLINE marks a node's per-voxel evaluation (a function or a lambda) that is
// forced into its parent's, so that the typed loop over a whole tree compiles into one body
// without calls: left to itself the compiler stops inlining in such large bodies. A tree that
// repeats a node (the homogeneous position four times in the dense-deformation displacement)
// repeats its body as often. Sanitizer builds only check, and instrumenting such repeated
// bodies costs minutes per tree there: they leave inlining to the compiler. The values are the
// same either way.
#if defined(__SANITIZE_ADDRESS__)
#define RIVIZED_VOXEL_INLINE
#else
#define RIVIZED_VOXEL_INLINE __attribute__((always_inline))
#endif
