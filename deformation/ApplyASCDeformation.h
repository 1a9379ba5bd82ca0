#pragma once

#include "deformation/ASCDeformation.h"
#include "transforms/ScaledIso3.h"
#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"
#include "platform/image/ImageDescriptorWorld.h"

#include <Eigen/Core>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;
class AnatomicalStructureDeformation;
class GlDenseDeformation;
class Progress;
class SharedImage;
class SharedImageSet;

namespace GL
{
class ProgramCache;
}

namespace Random
{
class Generator;
}

/// Makes an image set follow a deformation of anatomical structures (world coordinates, mm):
/// the deformation's linear part moves the image poses, the rest becomes a dense displacement
/// field attached to the set, filled on the GPU (OpenGL 4.4) or the CPU from a sampled form of
/// the deformation (DeformationData).
///
/// As a menu algorithm it takes one image set and two collections, registers the second
/// collection onto the first and deforms the image set with the inverted result, so that the
/// content moves from the first collection's structures to the second's. Registrations keep an
/// instance to warp their moving image sets through applyDeformation().
///
/// Failures are results: the applications return 1 and log the reason in the category
/// "RivizedPlugin.ApplyASCDeformation". Nothing is rolled back: a linear part applied stays
/// applied when a later step fails, and a reused field is overwritten once a fill started.
class ApplyASCDeformation : public Algorithm
{
public:
    /// A deformation sampled into correspondence records, in the single-precision layout the
    /// GPU reads unchanged. Record i is (keypoints[i], displacements[i]): its point p (x, y, z)
    /// with the index s of its matrix stored as a float, and its displacement d with 1.0. Every
    /// sampled object (mesh, point cloud, keypoint) owns one matrix; its records are contiguous.
    ///
    /// The data stands for the map Phi(x) = sum_i w_i M_s(x + d_i) / sum_i w_i with
    /// w_i = 1 / clamp(|p_i - x|, 0.0001, 1000)^4: near a sample point its record's target
    /// M_s(p + d) wins, far from all samples the objects' affine maps blend.
    struct DeformationData
    {
        std::vector<Eigen::Vector4f> keypoints;
        std::vector<Eigen::Vector4f> displacements;
        /// Column-major, 16 floats each.
        std::vector<Eigen::Matrix4f> matrices;
        /// The inverse of the matrix at the same position.
        std::vector<Eigen::Matrix4f> inverseMatrices;

        std::size_t size() const { return keypoints.size(); }
        bool empty() const { return keypoints.empty(); }
        /// A deep copy (the data is a plain value; this names the intent).
        DeformationData clone() const { return *this; }
    };

    /// Parameters at their defaults, no inputs, the deformation program's cache built.
    ApplyASCDeformation();
    /// The default construction with the image set to deform and the two collections whose
    /// registration gives the deformation.
    ApplyASCDeformation(SharedImageSet& imageSet, AnatomicalStructureCollection& firstCollection,
                        AnatomicalStructureCollection& secondCollection);
    ~ApplyASCDeformation() override;

    /// True when the list holds exactly one image set and exactly two collections (other data
    /// are ignored). With a non-null `out`, stores there a new algorithm on that image set, the
    /// first and the second collection (the caller owns it); a null `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    /// Registers `second` (moving) onto `first` (fixed) for a menu run: the deformation that
    /// carries the second collection onto the first, or the registration's failing status.
    using CollectionRegistration = std::function<std::variant<ASCDeformation, int>(
        AnatomicalStructureCollection& first, AnatomicalStructureCollection& second, Progress* progress)>;
    /// Installs the registration every menu run uses. The collection registration is built on
    /// the deformations, so it cannot be called from here: the plug-in's algorithm factory hands
    /// it in before it offers this algorithm. Until then a menu run fails as a failed
    /// registration does.
    static void setCollectionRegistration(CollectionRegistration registration);

    /// Registers the second collection (moving) onto the first (fixed) with the installed
    /// collection registration, then deforms the image set by the inverted result.
    /// Status 1 with an error naming the parameter when one lies outside its range, or when
    /// the field at "resolution" could not even cover the image (see createEmptyDeformation),
    /// both before the registration; status 1 with "Missing input data" without inputs; the
    /// registration's own status when it fails ("ASCASCRegistration failed"); else the status
    /// of applyDeformation().
    void compute() override;

    /// Deforms `set` by `deformation` D sampled on the structures of `collection` (with
    /// `secondCollection` standing in for objects the first lacks). Without `invert` the
    /// content at a sampled position p ends up at D(p); with it, the content at D(p) ends up
    /// at p. The linear part (or its inverse) moves the images' poses, as applyScaledIso3
    /// with `extra` does; a D equal to its linear part (1e-6) removes the set's dense
    /// deformation; no sample leaves the set's dense deformation as it was (warning "No
    /// keypoints for nonlinear part to apply found."). Otherwise the set's current dense
    /// deformation is refilled when its buffer fits the new grid, or a new one is attached.
    /// 0 on success, 1 on failure (logged).
    int applyDeformation(SharedImageSet& set, const AnatomicalStructureCollection& collection,
                         const ASCDeformation& deformation, const AnatomicalStructureCollection* secondCollection,
                         bool invert, const Eigen::Matrix4d* extra);
    /// The same for one structure with the linear part `linear` and its deformation.
    int applyDeformationSingleAS(SharedImageSet& set, const AnatomicalStructure& structure, const ScaledIso3& linear,
                                 const AnatomicalStructureDeformation& deformation,
                                 const AnatomicalStructure* secondStructure, bool invert,
                                 const Eigen::Matrix4d* extra);

    /// Samples every structure deformation of `deformation` on the structure of the same
    /// identifier in `collection` (an identifier without structure counts as an empty
    /// structure), in identifier order, with one generator seeded with 10. Empty on failure
    /// ("Failed to build deformation data for AnatomicalStructure <identifier>").
    std::optional<DeformationData> buildDeformationData(const AnatomicalStructureCollection& collection,
                                                        const ASCDeformation& deformation,
                                                        const AnatomicalStructureCollection* secondCollection) const;
    /// Appends the records of one structure to `data`: meshes (about `verticesPerMesh` drawn
    /// vertices each; none for a count of 0 or less), point clouds (every point), then the
    /// keypoint displacements, followed by a structure-wide affine refit of the keypoints'
    /// matrices. Matrix indices start at `firstIndex`; returns the next free index, or empty
    /// when an object of the second structure alone carries displacements (logged; the
    /// records appended so far stay). A null `structure` counts as an empty one.
    std::optional<int> addToDeformationData(int firstIndex, Random::Generator& generator, int verticesPerMesh,
                                            DeformationData& data, const AnatomicalStructure* structure,
                                            const ScaledIso3& linear, const AnatomicalStructureDeformation& deformation,
                                            const AnatomicalStructure* secondStructure) const;
    /// Turns the data into that of the inverse map, with the samples at the old targets.
    static void invertDeformationData(DeformationData& data);
    /// Maps every record's target through `transform`.
    void leftMultiply(const ScaledIso3& transform, DeformationData& data) const;
    /// Phi(x); not-a-number for data without records.
    static Eigen::Vector3d mapForward(const Eigen::Vector3d& x, const DeformationData& data);
    /// An approximate inverse of Phi at y; not-a-number for data without records.
    static Eigen::Vector3d mapBackward(const Eigen::Vector3d& y, const DeformationData& data);

    /// An empty dense deformation on the grid this instance would fill for `image` and `data`
    /// (targetDescriptor when set; else the bounding grid of the image deformed by the data,
    /// or, without records, the image's own grid at spacing "resolution"), reusing the
    /// image's own dense deformation when its buffer fits. The values are not touched. Null,
    /// with an error naming the resolution and the grid, when the grid would hold more than
    /// MemoryBudget::maxParameterGridVoxels voxels or need more memory than the process can
    /// take.
    std::shared_ptr<GlDenseDeformation> createEmptyDeformation(SharedImage& image, const DeformationData* data) const;

    SharedImageSet* imageSet() const { return m_imageSet; }
    AnatomicalStructureCollection* firstCollection() const { return m_firstCollection; }
    AnatomicalStructureCollection* secondCollection() const { return m_secondCollection; }

    /// Spacing of the displacement field in mm, along all three axes: 0.1 to 100.
    Parameter<double> resolution{"resolution", 1.0, this};
    /// Vertices drawn per mesh when sampling: 0 (meshes give no samples) to 100 000 (every
    /// vertex of a smaller mesh); the fill weighs every sample at every voxel, so more only
    /// slow it.
    Parameter<int> approximateVerticesPerMesh{"approximateVerticesPerMesh", 100, this};
    /// Fill the field on the GPU when OpenGL 4.4 is available.
    Parameter<bool> useGPU{"useGPU", true, this};

    /// When set, the grid of every field this instance builds; written by its owner.
    std::optional<ImageDescriptorWorld> targetDescriptor;

private:
    // Why a field of that many voxels per axis cannot be made, naming what implies it.
    std::optional<std::string> oversizedField(const Eigen::Vector3d& voxels) const;
    // Turns data sampled on the structures into the map from deformed positions back to the
    // content of the linearly moved image.
    void orient(DeformationData& data, const ScaledIso3& linear, bool invert) const;
    // Fills the field and attaches it to the set unless the set holds it already.
    int fillAndAttach(SharedImageSet& set, const DeformationData& data, std::shared_ptr<GlDenseDeformation> field);
    // Fills the field on the GPU when asked and able, else on the CPU; 1 when the GPU path was
    // chosen but has no program cache, or the user stopped the fill.
    int fill(const DeformationData& data, GlDenseDeformation& field);

    SharedImageSet* m_imageSet = nullptr;
    AnatomicalStructureCollection* m_firstCollection = nullptr;
    AnatomicalStructureCollection* m_secondCollection = nullptr;
    std::unique_ptr<GL::ProgramCache> m_programCache;
};
}    // namespace Revududu
