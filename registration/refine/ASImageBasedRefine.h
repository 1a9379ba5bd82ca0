#pragma once

#include "platform/core/Parameter.h"
#include "registration/AnatomicalStructureRegistration.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Revududu
{
class Progress;
class SharedImageSet;

/// Refines a moving structure against its fixed counterpart through the images around them
/// (world, mm): both images are cropped around the structures, described (the descriptor-based
/// measures), registered, and the motion of the moving crop becomes a deformation of the moving
/// structure, which is returned, not applied.
///
/// The crops and descriptors are kept in the two structures' image stores under
/// "Registration::Revududu.Crop" and "Registration::Revududu.RegistrationDescriptor" (the
/// descriptor entries tagged with "descriptorType" and "combinedWithDistanceVolume"), so that a
/// later run with the same settings and crop grid reuses them; the collection registration
/// removes them with its other temporary objects.
///
/// The object keeps its parameters, the two image sets (not owned; they must outlive it) and a
/// progress sink (not owned, null at first) that its owner sets before each run.
class ASImageBasedRefine : public AnatomicalStructureRegistration
{
public:
    /// The similarity measure, and with it the kind of registration.
    enum AlignmentMethod : std::int32_t
    {
        /// Demons registration of DISA descriptors, reduced to one affine motion.
        DISA = 0,
        /// Parametric registration of the crops by local normalised cross-correlation.
        LNCC = 1,
        /// No registration: only the initial deformation is converted.
        NONE = 2,
        /// Parametric registration of the crops by linear correlation of linear combinations.
        LC2 = 3,
        /// Parametric registration of the crops by normalised cross-correlation.
        NCC = 4,
        /// Dense demons registration of DISA descriptors.
        DISA_DEMONS = 5,
        /// Dense demons registration of the crops themselves.
        DEMONS = 6,
    };

    /// The text forms of AlignmentMethod, in value order, as the "values" hint.
    static constexpr const char* alignmentMethodValues = "DISA,LNCC,NONE,LC2,NCC,DISA_DEMONS,DEMONS";
    /// The keys of the crops and of the descriptor sets in a structure's image store.
    static const std::string cropKey;
    static const std::string descriptorKey;

    /// The image sets are read, never changed.
    ASImageBasedRefine(SharedImageSet& fixedImages, SharedImageSet& movingImages);
    ~ASImageBasedRefine() override;

    /// The refinement of `moving` onto `fixed`, starting from `initial` (may be null: the
    /// identity), as a deformation of `moving`; none when it cannot be had. The crop step
    /// (computeCropsAndDISA) runs first and stores its crops and descriptors in both
    /// structures; everything else works on copies of them, so the structures keep what the
    /// crop step left. By "similarityMeasure":
    /// - DISA: a demons registration of the descriptors onto the fixed descriptor grid,
    ///   weighted by the moving crop weight, approximated by one affine motion of the moving
    ///   crop;
    /// - LNCC, LC2, NCC: two parametric registrations of the crops (rigid: without affine
    ///   terms), the fixed crop masked to "fixedMaskThreshold" mm around the fixed structure,
    ///   weighted by the moving crop weight (the fixed one when the moving structure has no
    ///   mesh);
    /// - NONE: no registration;
    /// - DISA_DEMONS, DEMONS: a dense demons registration of the moving descriptors, moved by
    ///   the initial global part and deformed by its non-linear parts, onto the fixed ones,
    ///   weighted by the fixed crop weight; the result keeps the displacement field as its
    ///   dense part.
    /// The motion the moving crop made, initial part included, becomes the deformation of the
    /// moving structure in the other modes. None, without a message of its own, when
    /// canRegister() says no, a weight image or descriptor the mode needs is missing, the
    /// affine fit of the DISA field is singular, or a host registration reports a failure
    /// (which the host logs).
    std::optional<AnatomicalStructureDeformation> computeRegistration(
        const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
        const AnatomicalStructureDeformation* initial) const override;
    /// True when both structures hold a crop and, for DISA, a descriptor set; the other
    /// arguments are not read.
    bool canRegister(const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
                     const AnatomicalStructureDeformation* initial) const override;
    RegistrationType registrationType() const override { return Deformable; }

    /// Prepares what a registration of the pair works on and keeps it in the structures'
    /// image stores; `initial`'s global part T (may be absent: the identity) carries the moving
    /// image's frame onto the fixed image's.
    ///
    /// - The moving crop: the moving images resampled onto the moving structure's mesh grid
    ///   ("cropResolution", "cropMargin"), or, without moving meshes, onto the fixed
    ///   structure's mesh grid brought into the moving frame by T⁻¹.
    /// - The fixed crop: the fixed images, brought into the moving frame by T⁻¹, resampled onto
    ///   the fixed structure's mesh grid brought there likewise (the moving crop's grid when the
    ///   fixed structure has no mesh grid), then moved back by T, so that it lies where the
    ///   fixed images lie.
    /// - For DISA, DISA_DEMONS and DEMONS a descriptor set of each crop (the DISA feature
    ///   channels, or a copy of the crop for DEMONS), computed in the moving frame (the fixed
    ///   one then moved by T), followed by a distance channel when
    ///   "useDistanceVolumesAsTargetChannel" is set and both structures hold meshes.
    ///
    /// When the stored moving crop lies on the grid wanted now and the four entries with their
    /// tags match the settings, nothing is recomputed ("Re-using old crops and descriptors");
    /// otherwise the four entries are removed first ("Recomputing crops and descriptors since
    /// settings changed"). Descriptors are written before crops: after a failure the moving
    /// store holds no crop. False, with the reason logged, when no crop grid, distance image,
    /// crop or descriptor can be had. Messages go to "RivizedPlugin.ASImageBasedRefine".
    bool computeCropsAndDISA(AnatomicalStructure& fixed, AnatomicalStructure& moving,
                             const AnatomicalStructureDeformation* initial) const;

    /// The crop weight of a structure: a set of one image on the bounding grid of its meshes
    /// ("cropResolution", "cropMargin"), 1 up to "weightMargin" mm from the meshes (inside them
    /// too), exp(−d / "weightDecay") beyond. None when the structure has no mesh or no grid or
    /// distance can be had there.
    std::unique_ptr<SharedImageSet> computeWeightImage(const AnatomicalStructure& structure) const;

    Parameter<AlignmentMethod> similarityMeasure{"similarityMeasure", DISA, this};
    /// Spacing of the crop and weight grids, in mm.
    Parameter<double> cropResolution{"cropResolution", 1.0, this};
    /// Margin of the crop and weight grids around the meshes, in mm.
    Parameter<double> cropMargin{"cropMargin", 10.0, this};
    /// Distance from the structure, in mm, up to which the weight image is 1.
    Parameter<double> weightMargin{"weightMargin", 2.0, this};
    /// Decay length of the weight image beyond the margin, in mm.
    Parameter<double> weightDecay{"weightDecay", 2.0, this};
    /// Distance threshold of the fixed mask in the parametric modes, in mm.
    Parameter<double> fixedMaskThreshold{"fixedMaskThreshold", 10.0, this};
    /// Pyramid levels of the dense demons modes; empty leaves them to the demons registration.
    Parameter<std::optional<int>> numResolutionLevels{"numResolutionLevels", std::nullopt, this};
    /// The demons alpha of the dense demons modes; empty: 1.0 for DISA_DEMONS, 2.0 for DEMONS.
    Parameter<std::optional<double>> alpha{"alpha", std::nullopt, this};
    /// Whether descriptors carry a distance channel, and whether the dense modes weigh the last
    /// descriptor image.
    Parameter<bool> useDistanceVolumesAsTargetChannel{"useDistanceVolumesAsTargetChannel", true, this};

    /// Where the runs report progress; not owned, may be null.
    Progress* progress = nullptr;

private:
    struct Run;
    /// The paths of computeRegistration: each moves the moving crop copy (and its descriptor
    /// copy with it), false when it cannot.
    bool registerDescriptorsAffinely(Run& run) const;
    bool registerCropsParametrically(Run& run) const;
    std::optional<AnatomicalStructureDeformation> registerDescriptorsDensely(Run& run) const;

    SharedImageSet& m_fixedImages;
    SharedImageSet& m_movingImages;
};
}    // namespace Revududu
