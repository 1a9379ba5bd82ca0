/*
 * Follows what a registration result does to image sets: those handed to the registration, which a
 * run in MoveMoving moves along, and separate ones mapped afterwards with mapForward and
 * mapBackward. A linear result changes the image's matrix, while a non-linear one also needs a
 * deformation field. The mapping calls return 0 on success and 1 without a result, so a run has to
 * come first.
 */
#include "registration/ASCRegistration.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/data/Mesh.h"
#include "platform/image/Deformation.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"
#include "tests/registration/FakeRegistrationMethods.h"
#include "tests/registration/RegistrationRunFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Revududu;
using namespace Revududu::Testing;

TEST_F(RunFixture, MappingImagesNeedsAResult)
{
    // Without a result even an empty set gives 1, so the missing run is what counts here.
    SharedImageSet images;
    EXPECT_EQ(registration.mapForward(images), 1);
    EXPECT_EQ(registration.mapBackward(images), 1);
}

TEST_F(RunFixture, InMoveMovingALinearResultMovesTheImageFromItsInitialPoseAndGivesItAZeroField)
{
    std::unique_ptr<SharedImageSet> fixedImage = imageSet("fixed");
    std::unique_ptr<SharedImageSet> movingImage = imageSet("moving", translation(0, 0, 5));
    // The registration takes note of the image's pose now, at z = 5, and this is the pose a run
    // starts from.
    ASCRegistration withImages(*fixed, *moving, fixedImage.get(), movingImage.get());
    withImages.registrationMode.setValue(ASCRegistration::MoveMoving);
    ASCRegistration::MethodList methods;
    methods.push_back(std::make_unique<TranslateInPlace>(shift));
    withImages.replaceRegistrationSequence(std::move(methods), false);
    // Moved by someone since: the run starts from the state at construction.
    movingImage->setMatrixToWorld(translation(0, 0, 7));

    // Has to exist before the run, as it captures what is logged during its lifetime.
    ScopedLogCapture log;
    withImages.compute();
    EXPECT_EQ(log.messages(Log::Error).size(), 0u);
    EXPECT_EQ(withImages.status(), Algorithm::Success);
    ASSERT_TRUE(withImages.resultDeformation());
    EXPECT_TRUE(withImages.resultDeformation()->linearPart.toMatrix().isApprox(translation(10, 0, 0)));
    // The keypoint started at x = 10 and moved by 10.
    EXPECT_LT((at(*moving, "L1") - Eigen::Vector3d(20, 0, 0)).norm(), 1e-9);
    // The result's x of 10 is combined with the initial z of 5. Had the run started from the later
    // pose, z would be 7 here.
    EXPECT_TRUE(movingImage->matrixToWorld().isApprox(translation(10, 0, 5))) << movingImage->matrixToWorld();
    // The linear result needs no field of its own; the blend writes the zero background into
    // the one made for it.
    auto field = std::dynamic_pointer_cast<GlDenseDeformation>(movingImage->deformation(0));
    ASSERT_TRUE(field);
    // An arbitrary point off the axes; a zero displacement has to return it exactly, so no
    // tolerance is used.
    const Eigen::Vector3d probe(0.3, -0.2, 5.1);
    EXPECT_EQ(field->transformPoint(probe), probe);
}

TEST_F(RunFixture, MappingMovesImageSetsByTheResultOrItsInverse)
{
    // The method has to be filed before compute, and both sets are mapped by the same result.
    runs(std::make_unique<TranslateInPlace>(shift));
    registration.compute();
    std::unique_ptr<SharedImageSet> pushed = imageSet("pushed");
    std::unique_ptr<SharedImageSet> pulled = imageSet("pulled");
    EXPECT_EQ(registration.mapForward(*pushed), 0);
    EXPECT_EQ(registration.mapBackward(*pulled), 0);
    EXPECT_TRUE(pushed->matrixToWorld().isApprox(translation(10, 0, 0))) << pushed->matrixToWorld();
    EXPECT_TRUE(pulled->matrixToWorld().isApprox(translation(-10, 0, 0))) << pulled->matrixToWorld();
    EXPECT_EQ(pushed->deformation(0), nullptr) << "a linear result needs no field";
}

TEST_F(RunFixture, MappingInMoveMovingSamplesTheResultOnTheInitialCollectionAsACopyWould)
{
    // L1 carries a mesh, stretched on the fixed side: the result has a non-linear part, whose
    // field depends on where it is sampled. In MoveMoving the moving collection has already moved.
    const auto grid = [](double stretch, double dx) {
        // Builds 16 vertices in rows of four. The stretch grows with the row, which no similarity
        // can reproduce: for i = j = 3 the fixed side has x = 10 + 9 * 1.6 = 24.4, the moving side
        // x = 9.
        auto mesh = std::make_unique<Mesh>("surface");
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                mesh->addVertex(Eigen::Vector3d(dx + 3.0 * i * (1.0 + stretch * j), 3.0 * j, 0.5 * i * j));
        for (std::uint32_t j = 0; j < 3; ++j)
            for (std::uint32_t i = 0; i < 3; ++i)
            {
                // Each cell is split into two triangles; the first cell gives (0, 1, 4) and (1, 5,
                // 4), as the next row starts four indices later.
                mesh->addFace({4 * j + i, 4 * j + i + 1, 4 * j + i + 4});
                mesh->addFace({4 * j + i + 1, 4 * j + i + 5, 4 * j + i + 4});
            }
        return mesh;
    };
    fixed->anatomicalStructureByIdentifier("L1")->meshes().set("surface", grid(0.2, 10));
    moving->anatomicalStructureByIdentifier("L1")->meshes().set("surface", grid(0.0, 0));
    // Stands in for a deformable registration by copying the positions vertex by vertex. This
    // relies on both grids having the same number and order of vertices.
    const auto snapMeshes = [](AnatomicalStructureCollection& f, AnatomicalStructureCollection& w) {
        const Mesh& target = f.anatomicalStructureByIdentifier("L1")->meshes()["surface"].value().operator*();
        Mesh& mesh = *w.anatomicalStructureByIdentifier("L1")->meshes()["surface"].value();
        for (int i = 0; i < mesh.numberOfVertices(); ++i)
            mesh.setVertex(i, target.vertex(i));
    };
    // Runs the same registration in the given mode and maps a fresh image set, so neither field
    // can be a leftover of the other run.
    const auto fieldAfter = [&](ASCRegistration::RegistrationMode mode) {
        registration.registrationMode.setValue(mode);
        runs(std::make_unique<EditInPlace>(snapMeshes));
        registration.compute();
        EXPECT_EQ(registration.status(), Algorithm::Success);
        auto images = std::make_unique<SharedImageSet>();
        images->add(std::make_shared<SharedImage>(ImageDescriptorWorld(
            ImageDescriptor(PixelType::Float, Eigen::Vector3i(8, 8, 8)), translation(5, 5, 0))));
        EXPECT_EQ(registration.mapForward(*images), 0);
        return images;
    };
    // The copy comes first because it leaves the moving collection where it was; the run in
    // MoveMoving then changes it.
    const std::unique_ptr<SharedImageSet> copy = fieldAfter(ASCRegistration::CreateCopy);
    const std::unique_ptr<SharedImageSet> moved = fieldAfter(ASCRegistration::MoveMoving);
    // A field shows that the result really has a non-linear part; with a linear one the comparison
    // below would prove nothing.
    ASSERT_NE(copy->deformation(0), nullptr);
    ASSERT_NE(moved->deformation(0), nullptr);
    // The two modes are compared with each other, not with absolute positions, since the question
    // is where the result was sampled.
    for (const Eigen::Vector3d& probe : {Eigen::Vector3d(5, 3, 1), Eigen::Vector3d(2, 8, 0), Eigen::Vector3d(8, 6, 1)})
        EXPECT_TRUE(moved->deformation(0)->transformPoint(probe).isApprox(copy->deformation(0)->transformPoint(probe)))
            << moved->deformation(0)->transformPoint(probe).transpose() << " / "
            << copy->deformation(0)->transformPoint(probe).transpose();
    EXPECT_TRUE(moved->matrixToWorld().isApprox(copy->matrixToWorld()));
}
