#pragma once

#include "deformation/ApplyASCDeformation.h"
#include "platform/image/ImageDescriptorWorld.h"

#include <Eigen/Core>

#include <memory>

namespace Revududu
{
class GlDenseDeformation;
class Progress;
class SharedImage;

namespace GL
{
class ProgramCache;
}

/// The dense displacement field of sampled deformation data: its grid, the field object that
/// holds it, and its filling with u(w) = Phi(w) - w at every voxel centre w (world mm), on the
/// CPU or the GPU. Both fills give the same values.
namespace ASCDeformationField
{
/// Where the voxels of a grid lie: `pixelToWorld` maps integer voxel indices to the voxel
/// centres, `textureToWorld` maps a 3-D texture's coordinates ((i + 0.5) / N at the centre of
/// texel i) to the same points.
struct VoxelMatrices
{
    Eigen::Matrix4d pixelToWorld;
    Eigen::Matrix4d textureToWorld;
};
VoxelMatrices voxelMatrices(const ImageDescriptorWorld& grid);

/// The grid, axis-aligned with `image`, isotropic with spacing `resolution`, that covers the
/// image's corners mapped backward through `data`: floor(extent / resolution) + 1 voxels per
/// axis. The image's pixel type, channels and mapping stay. A box that is not finite or does
/// not fit an int per axis gives a grid without voxels.
ImageDescriptorWorld createBoundingDesc(const SharedImage& image, double resolution,
                                        const ApplyASCDeformation::DeformationData& data);

/// `current` when its displacement image's buffer fits `grid` (three float channels and the
/// grid's dimensions; its spacing is then updated), else a new field on the grid. The grid's
/// own pixel type, channels and mapping do not matter: displacements are three floats. Either
/// way the displacement image is placed where the grid lies. Null for a grid without voxels.
std::shared_ptr<GlDenseDeformation> getOrReplaceDeformation(std::shared_ptr<GlDenseDeformation> current,
                                                            const ImageDescriptorWorld& grid);

/// Fills the field on the CPU (OpenMP, the grid's rows shared dynamically), reporting its
/// progress to `progress` as the rows are done (parallelForReporting). Does nothing to a field
/// whose image is not three float channels. False when the progress sink cancelled it, the
/// field then filled in part.
bool runASCDeformationCPU(const ApplyASCDeformation::DeformationData& data, GlDenseDeformation& field,
                          Progress* progress = nullptr);

/// Fills the field's texture with the deformation program of `cache` ("#define
/// NUM_STRUCTURES <matrix count>"). False, with nothing written, when the program does not
/// compile or link, when the matrices exceed the fragment stage's uniform limit, or when the
/// field has no texture; the caller then fills on the CPU. Throws std::bad_cast when the cache
/// holds another kind of program than an image program. With a `progress` sink the slices are
/// drawn in slabs, each reported once the GL has drawn it; false, with `canceled` set, when the
/// sink cancels it, the texture then filled in part.
bool runASCDeformationShader(const ApplyASCDeformation::DeformationData& data, GL::ProgramCache& cache,
                             GlDenseDeformation& field, Progress* progress = nullptr, bool* canceled = nullptr);
}    // namespace ASCDeformationField
}    // namespace Revududu
