#pragma once

#include "platform/algorithms/VolumeBasedMeshRegistrationAlgorithm.h"
#include "platform/core/Parameter.h"
#include "registration/AnatomicalStructureRegistration.h"

#include <cstdint>
#include <optional>

namespace Revududu::AnatomicalStructureRegistrations
{
/// Deforms a moving structure onto a fixed one through the meshes both hold under one key
/// (world, mm). Each such pair is registered by the host's volume-based deformable mesh
/// registration on a copy of the moving mesh, with the moving keypoints carried along as an
/// extra point cloud; the deformed copy becomes a similarity plus per-vertex displacements,
/// and the keypoints move by the mean of their carried positions over the pairs that
/// succeeded. The common linear part of the mesh parts ends as the result's global part.
///
/// Neither structure is written; the object keeps only its parameters.
class DeformableMesh : public AnatomicalStructureRegistration
{
public:
    /// The parameters; "initMode" takes the host algorithm's choices and hints, set to
    /// a similarity pre-alignment.
    DeformableMesh();
    ~DeformableMesh() override;

    /// Per shared mesh key, in key order: skips a key the fixed structure lacks or whose fixed
    /// mesh is not watertight (debug messages), runs the host registration on a grid of
    /// spacing h = "spacingMultiplier" · (largest extent of either mesh) / 100 and cutoff
    /// "distCutoff" (10 h when empty), starting from `initial`'s global part when given, and
    /// fits the similarity S of the deformed vertices about their centroid (scale 1 when
    /// `rigid`) and the displacements d with S(B + d) = A. A failed initialisation or run is
    /// logged as an error and skips the key. Empty when `canRegister` is false or no key
    /// succeeded.
    std::optional<AnatomicalStructureDeformation> computeRegistration(
        const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
        const AnatomicalStructureDeformation* initial) const override;
    /// True when some mesh key of the fixed structure is held by the moving structure and
    /// both meshes are watertight with at least 5 vertices.
    bool canRegister(const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool rigid,
                     const AnatomicalStructureDeformation* initial) const override;
    RegistrationType registrationType() const override { return Deformable; }

    /// Factor of the grid spacing.
    Parameter<double> spacingMultiplier{"spacingMultiplier", 1.0, this};
    /// Memory the host algorithm may use, in MB.
    Parameter<std::uint64_t> memoryLimitMB{"memoryLimitMB", 300, this};
    /// Distance cutoff in mm; empty means 10 times the spacing.
    Parameter<std::optional<double>> distCutoff{"distCutoff", std::nullopt, this};
    Parameter<VolumeBasedMeshRegistrationAlgorithm::InitializationMode> initMode{
        "initMode", VolumeBasedMeshRegistrationAlgorithm::InitializationMode::Similarity, this};
};
}    // namespace Revududu::AnatomicalStructureRegistrations
