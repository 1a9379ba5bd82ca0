#pragma once

#include "deformation/ApplyASCDeformation.h"
#include "model/GenericASC.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Mesh.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "registration/ASCRegistration.h"
#include "tests/deformation/ApplyASCDeformationTesting.h"
#include "tests/model/CollectionTestSupport.h"
#include "tests/platform/algorithms/TestMeshes.h"
#include "tools/phantoms/Phantoms.h"
#include "tests/registration/FakeRegistrationMethods.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// A displacement field as its three-channel vectors and its grid.
struct FieldValues
{
    ImageDescriptorWorld grid;
    std::vector<Eigen::Vector3f> vectors;

    /// The vector of the voxel nearest to a world point (which must lie on the grid).
    Eigen::Vector3f at(const Eigen::Vector3d& world) const
    {
        const Eigen::Vector3d p = (grid.worldToPixelMatrix() * world.homogeneous()).head<3>();
        const Eigen::Vector3i v = p.array().round().cast<int>();
        EXPECT_TRUE((v.array() >= 0).all() && (v.array() < grid.dimensions().array()).all()) << world.transpose();
        return vectors[std::size_t((v.z() * grid.height + v.y()) * grid.width + v.x())];
    }
    Eigen::Vector3d worldOf(std::size_t voxel) const
    {
        const Eigen::Vector4d index(double(voxel % std::size_t(grid.width)),
                                    double(voxel / std::size_t(grid.width) % std::size_t(grid.height)),
                                    double(voxel / std::size_t(grid.width * grid.height)), 1.0);
        return (grid.pixelToWorldMatrix() * index).head<3>();
    }
};

inline FieldValues valuesOf(const SharedImage& displacement)
{
    FieldValues values{displacement.descriptorWorld(), {}};
    const float* v = static_cast<const TypedImage<float>*>(displacement.mem())->pointer();
    const std::size_t voxels = displacement.descriptor().numberOfElements() / 3;
    for (std::size_t i = 0; i < voxels; ++i)
        values.vectors.emplace_back(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
    return values;
}

/// A closed sphere mesh (642 vertices) of `radius` mm about `centre`.
inline std::unique_ptr<Mesh> sphereAt(const Eigen::Vector3d& centre, double radius)
{
    std::unique_ptr<Mesh> mesh = icosphere(radius, 3);
    for (int i = 0; i < mesh->numberOfVertices(); ++i)
        mesh->setVertex(i, mesh->vertex(i) + centre);
    return mesh;
}

/// A dense part that carries every point near `centre` by `shift`: a constant point field
/// and its inverse, the constant image field −shift, on 12³ voxels of 4 mm about `centre`.
inline AnatomicalStructureDenseDeformation shiftingBy(const Eigen::Vector3d& shift, const Eigen::Vector3d& centre)
{
    const auto constantField = [&](const Eigen::Vector3d& u) {
        ImageDescriptor layout(PixelType::Float, Eigen::Vector3i::Constant(12), 3);
        layout.setSpacing(Eigen::Vector3d::Constant(4.0), true);
        Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
        toWorld.block<3, 1>(0, 3) = centre;
        auto field = std::make_shared<GlDenseDeformation>(ImageDescriptorWorld(layout, toWorld));
        float* v = static_cast<TypedImage<float>*>(field->displacementField().mem())->pointer();
        for (std::size_t i = 0; i < 12 * 12 * 12; ++i)
            for (int c = 0; c < 3; ++c)
                v[3 * i + std::size_t(c)] = float(u[c]);
        field->displacementField().setDirtyMem();
        return field;
    };
    return AnatomicalStructureDenseDeformation(ScaledIso3(), constantField(shift), constantField(-shift));
}

/// Two spheres of 6 mm, "A" at (−22, 0, 0) and "B" at (22, 0, 0), at the same places in the
/// fixed and the moving collection, and a phantom of 40 × 24 × 24 voxels of 2 mm about the
/// origin as moving image; registration in mode MoveMoving.
struct WarpingFixture : ::testing::Test
{
    static inline const Eigen::Vector3d centreA{-22, 0, 0};
    static inline const Eigen::Vector3d centreB{22, 0, 0};

    WarpingFixture() { registration.registrationMode.setValue(ASCRegistration::MoveMoving); }

    static std::unique_ptr<GenericASC> twoSpheres()
    {
        auto collection = std::make_unique<GenericASC>();
        addGeneric(*collection, "A")->meshes().set("surface", sphereAt(centreA, 6.0));
        addGeneric(*collection, "B")->meshes().set("surface", sphereAt(centreB, 6.0));
        return collection;
    }

    static std::unique_ptr<SharedImageSet> phantom()
    {
        auto set = std::make_unique<SharedImageSet>();
        set->add(Phantoms::image(Eigen::Vector3i(40, 24, 24), 2.0, Eigen::Affine3d::Identity()));
        return set;
    }

    ASCRegistration::ImageDeformationBlendingParameters& blending()
    {
        return registration.imageDeformationBlending.value();
    }

    /// Runs the registration with a method that returns `deformation`; true on success.
    bool runWith(const ASCDeformation& deformation)
    {
        ASCRegistration::MethodList methods;
        methods.push_back(std::make_unique<ReturnsDeformation>(deformation));
        registration.replaceRegistrationSequence(std::move(methods), false);
        registration.compute();
        return registration.status() == Algorithm::Success;
    }

    /// The moving image set's displacement field.
    FieldValues field() const
    {
        auto dense = std::dynamic_pointer_cast<GlDenseDeformation>(movingImage->deformation(-1));
        EXPECT_TRUE(dense);
        return dense ? valuesOf(dense->displacementField()) : FieldValues{};
    }

    /// The field the applier alone makes of the run's result from the initial state: the
    /// background field.
    FieldValues backgroundField() const
    {
        ApplyASCDeformation applier;
        applier.resolution.setValue(registration.deformationFieldResolution.value());
        std::unique_ptr<SharedImageSet> image = initialImage->clone(SharedImageSet::CloneIndependent);
        const Eigen::Matrix4d pose = initialImage->matrixToWorld();
        EXPECT_EQ(applier.applyDeformation(*image, *initialMoving, *registration.resultDeformation(), fixed.get(), false,
                                           &pose),
                  0);
        auto dense = std::dynamic_pointer_cast<GlDenseDeformation>(image->deformation(-1));
        EXPECT_TRUE(dense);
        return dense ? valuesOf(dense->displacementField()) : FieldValues{};
    }

    /// The displacement the result's dense part of one structure gives on the field's grid.
    FieldValues structureDisplacement(const std::string& identifier, const ImageDescriptorWorld& grid) const
    {
        const ASCDeformation& result = *registration.resultDeformation();
        const AnatomicalStructureDeformation& deformation = result.structureDeformations.at(identifier);
        SharedImage image(grid);
        deformation.denseDeformation->applyDeformation(image, result.linearPart * deformation.globalPart,
                                                       result.linearPart, nullptr);
        return valuesOf(image);
    }

    /// The messages of the registration's category, as "level|text".
    static std::vector<std::string> registrationMessages(const ScopedLogCapture& log)
    {
        std::vector<std::string> texts;
        for (const Log::Message& m : log.messages())
            if (m.category == "RivizedPlugin.ASCRegistration")
                texts.push_back(std::to_string(m.level) + "|" + m.text);
        return texts;
    }

    ShaderRepository shaders;
    std::unique_ptr<GenericASC> fixed = twoSpheres();
    std::unique_ptr<GenericASC> moving = twoSpheres();
    std::unique_ptr<SharedImageSet> movingImage = phantom();
    // The initial state, as the registration keeps it.
    std::unique_ptr<SharedImageSet> initialImage = movingImage->clone(SharedImageSet::CloneIndependent);
    std::unique_ptr<AnatomicalStructureCollection> initialMoving = moving->cloneCollection();
    ASCRegistration registration{*fixed, *moving, nullptr, movingImage.get()};
};
}    // namespace Revududu::Testing
