// The per-anatomy refinement: two vertebra-like structures moved apart by different motions, in
// a moving image whose two halves moved with them. Each refined, one collection deformation back;
// every message with its outcome; failures and cancellation leave the working structures alone;
// and the collection registration offers and runs the method only with both image sets.
#include "registration/refine/PerRivizedImageBasedRefine.h"

#include "deformation/ApplyCollectionDeformation.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/Properties.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TestProgress.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "registration/ASCRegistration.h"
#include "tests/deformation/ApplyASCDeformationTesting.h"
#include "tests/deformation/CollectionDeformationTesting.h"
#include "tests/platform/algorithms/TestMeshes.h"
#include "tools/phantoms/Phantoms.h"
#include "tests/registration/refine/LogRecords.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Revududu;
using Testing::LogRecord;
using Testing::logRecords;
using ASCRegistrationMethods::PerRivizedImageBasedRefine;

namespace
{
// The centres lie on either side of x = 0, the plane where splitPhantom changes motion. Moved,
// they are at x = -18 + 2 = -16 and x = 18 - 1.5 = 16.5, so each stays in the half that moves with
// it.
const Eigen::Vector3d centreA(-18, 0, 0), centreB(18, 0, 0);
const Eigen::Vector3d tA(2.0, -1.5, 1.0), tB(-1.5, 1.0, 2.0);

// The phantom with its x < 0 half moved by tA and the other by tB.
std::shared_ptr<SharedImage> splitPhantom(bool moved)
{
    // 48 x 28 x 28 voxels of 2 mm cover 96 x 56 x 56 mm. The test that wants no overlap relies on
    // this extent.
    ImageDescriptor descriptor(PixelType::Float, {48, 28, 28}, 1);
    descriptor.setSpacing(Eigen::Vector3d::Constant(2.0), true);
    auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, Eigen::Matrix4d::Identity()));
    const Eigen::Matrix4d pixelToWorld = image->descriptorWorld().pixelToWorldMatrix();
    // The cast holds because the descriptor above asks for Float with one channel. The loops below
    // run x fastest, so the running index i follows the voxel order.
    float* voxels = static_cast<TypedImage<float>*>(image->mem())->pointer();
    std::size_t i = 0;
    for (int z = 0; z < 28; ++z)
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 48; ++x)
            {
                const Eigen::Vector3d p = (pixelToWorld * Eigen::Vector4d(x, y, z, 1)).head<3>();
                // The half is chosen by where the voxel lies in the moved image, and the phantom
                // is then read at p - shift, so content moves by +shift. For example, the voxel
                // position (-16, -1.5, 1) has x < 0 and reads the phantom at (-18, 0, 0), which is
                // centreA.
                const Eigen::Vector3d shift = moved ? (p.x() < 0 ? tA : tB) : Eigen::Vector3d::Zero();
                voxels[i++] = float(Phantoms::intensity(p - shift));
            }
    return image;
}

std::unique_ptr<Mesh> sphereAt(const Eigen::Vector3d& centre)
{
    std::unique_ptr<Mesh> mesh = Testing::icosphere(8.0, 2);
    // The centre goes into the vertices themselves; the mesh's matrix is left as it was made.
    for (int i = 0; i < mesh->numberOfVertices(); ++i)
        mesh->setVertex(i, mesh->vertex(i) + centre);
    return mesh;
}

// The keypoint has the same offset from the centre in every collection, so between `fixed` and
// `initial` both the mesh and the "tip" differ by exactly the structure's motion.
AnatomicalStructure* addSphere(GenericASC& collection, const std::string& identifier, const Eigen::Vector3d& centre)
{
    AnatomicalStructure* structure = Testing::addGeneric(collection, identifier);
    structure->meshes().set("body", sphereAt(centre));
    structure->keypoints()["tip"] = centre + Eigen::Vector3d(3, 2, -1);
    return structure;
}

Eigen::Vector3d meshCentre(const AnatomicalStructure& structure)
{
    const Mesh& mesh = *structure.meshes()["body"].value();
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
        sum += mesh.vertex(i);
    // The mean is taken first and then mapped through the mesh's matrix, so a refinement shows up
    // here whether it changed the vertices or the matrix. The structure must have a "body" mesh
    // with at least one vertex.
    return (mesh.matrixToWorld() * (sum / mesh.numberOfVertices()).homogeneous()).head<3>();
}


// The fixed side holds the unmoved phantom and spheres, the moving side both shifted by tA and tB.
// A correct refinement therefore takes A back by -tA and B by -tB, which brings the centres to
// centreA and centreB.
struct PerRivizedImageBasedRefineTest : ::testing::Test
{
    PerRivizedImageBasedRefineTest()
    {
        fixedImages.add(splitPhantom(false));
        movingImages.add(splitPhantom(true));
        addSphere(fixed, "A", centreA);
        addSphere(fixed, "B", centreB);
        addSphere(initial, "A", centreA + tA);
        addSphere(initial, "B", centreB + tB);
        // The method changes the working collection, so it gets a clone; `initial` stays as the
        // baseline for unchanged() and for applying the deformation.
        moving = initial.cloneCollection();
        Properties settings;
        settings.setParam("similarityMeasure", int(ASImageBasedRefine::NCC));
        settings.setParam("cropMargin", 6.0);
        method.configure(&settings);
    }

    // Reads `moving` at the time of the call, so a test may edit or replace the working collection
    // between runs.
    ASCRegistrationMethod::DeformationResult run()
    {
        return method.computeRegistrationAsDeformation(fixed, *moving, ignored);
    }

    // Whether every working structure still equals its initial state.
    bool unchanged() const
    {
        // Compares the vertex means of A and B; other structures are not looked at. isApprox is
        // relative, so with centres about 16 mm from the origin the tolerance is near 1e-11 mm.
        // Both collections must still have their "body" meshes.
        for (const char* id : {"A", "B"})
            if (!meshCentre(*moving->anatomicalStructureByIdentifier(id))
                     .isApprox(meshCentre(*initial.anatomicalStructureByIdentifier(id)), 1e-12))
                return false;
        return true;
    }

    // Members are built in this order and destroyed in reverse: the shaders come before everything
    // else, and the method last, after the image sets and the initial collection it is constructed
    // from.
    Testing::ShaderRepository shaders;
    SharedImageSet fixedImages, movingImages;
    GenericASC fixed, initial, ignored;
    std::unique_ptr<AnatomicalStructureCollection> moving;
    PerRivizedImageBasedRefine method{fixedImages, movingImages, initial};
};
}    // namespace

TEST_F(PerRivizedImageBasedRefineTest, EachStructureIsRefinedIntoOneDeformationWithItsCommonPartFactoredOut)
{
    EXPECT_EQ(method.identifier(), "PerRivizedImageBasedRefine");
    EXPECT_EQ(method.name(), "Per-Rivized Image-based refine");
    TestProgress progress;
    method.progress = &progress;
    const ASCRegistrationMethod::DeformationResult result = run();
    ASSERT_EQ(result.status, ASCRegistrationMethod::Deformation);
    ASSERT_EQ(result.deformation.structureDeformations.size(), 2u);
    EXPECT_EQ(progress.records().front().description, "Image-based registration");
    // One step for each of the two structures.
    EXPECT_EQ(progress.records().front().steps, 2);

    // The working structures took their refined states ...
    EXPECT_LT((meshCentre(*moving->anatomicalStructureByIdentifier("A")) - centreA).norm(), 0.3);
    EXPECT_LT((meshCentre(*moving->anatomicalStructureByIdentifier("B")) - centreB).norm(), 0.3);
    // ... and the deformation carries the initial collection there, its common part (about
    // the mean of the two motions) held as the linear part.
    GenericASC carried;
    // Applied to `initial`, because `moving` already holds the refined states and would be moved
    // twice. `carried` starts empty, so the missing objects and structures have to be created on
    // the way.
    ASSERT_TRUE(applyDeformation(initial, result.deformation, carried,
                                 {.createMissingObjects = true,
                                  .createMissingAnatomicalStructures = true,
                                  .skipTemporaryImages = true}));
    EXPECT_LT((meshCentre(*carried.anatomicalStructureByIdentifier("A")) - centreA).norm(), 0.3);
    EXPECT_LT((meshCentre(*carried.anatomicalStructureByIdentifier("B")) - centreB).norm(), 0.3);
    // The structures go back by -tA and -tB, whose mean is -(0.25, -0.25, 1.5). Adding half of tA
    // + tB, which is (0.25, -0.25, 1.5), should leave about zero.
    EXPECT_LT((result.deformation.linearPart.translation + 0.5 * (tA + tB)).norm(), 0.5)
        << result.deformation.linearPart.translation.transpose();
}

TEST_F(PerRivizedImageBasedRefineTest, EveryMessageWithItsOutcome)
{
    {
        SCOPED_TRACE("in place");
        ScopedLogCapture log;
        // The in-place entry point refuses with one error and must not touch the structures it was
        // handed.
        EXPECT_FALSE(method.computeRegistration(fixed, *moving));
        EXPECT_EQ(logRecords(log, ""),
                  (std::vector<LogRecord>{{Log::Error, "computeRegistration is not implemented for this class, use "
                                                    "computeRegistrationAsDeformation intead"}}));
        EXPECT_TRUE(unchanged());
    }
    {
        SCOPED_TRACE("the refinement fails for A (no overlap: its moving image lies far away), B goes on");
        // A's initial state far from the images: the host's registration finds no overlap.
        GenericASC farInitial;
        // 400 mm along z is far beyond the 56 mm the images cover in that direction, while B keeps
        // its usual start and can succeed.
        addSphere(farInitial, "A", centreA + Eigen::Vector3d(0, 0, 400));
        addSphere(farInitial, "B", centreB + tB);
        std::unique_ptr<AnatomicalStructureCollection> farMoving = farInitial.cloneCollection();
        PerRivizedImageBasedRefine farMethod{fixedImages, movingImages, farInitial};
        Properties settings;
        // Reads the settings out of the fixture's method, so both methods run with the same
        // measure and margin.
        method.configuration(&settings);
        farMethod.configure(&settings);
        ScopedLogCapture log;
        const auto result = farMethod.computeRegistrationAsDeformation(fixed, *farMoving, ignored);
        EXPECT_EQ(result.status, ASCRegistrationMethod::Deformation);
        const std::vector<LogRecord> records = logRecords(log, "");
        // Searched for rather than compared as a whole log, so other messages of the failing
        // registration do not matter here.
        EXPECT_NE(std::find(records.begin(), records.end(),
                            LogRecord{Log::Info, "Registering A with method Per-Rivized Image-based refine failed."}),
                  records.end());
        // One success is enough for the status Deformation; the structure that failed is simply
        // absent from the map.
        EXPECT_EQ(result.deformation.structureDeformations.count("A"), 0u);
        EXPECT_EQ(result.deformation.structureDeformations.count("B"), 1u);
    }
    {
        SCOPED_TRACE("no first guess for A, no crops for B: nothing registered");
        // A keeps a keypoint, but under a name that `fixed` does not have, so nothing is left to
        // match for a first guess. These edits change the fixture's collections for good, which is
        // why this case comes last.
        moving->anatomicalStructureByIdentifier("A")->meshes().take("body");
        moving->anatomicalStructureByIdentifier("A")->keypoints().take("tip");
        moving->anatomicalStructureByIdentifier("A")->keypoints()["other"] = Eigen::Vector3d(1, 2, 3);
        // B loses its mesh in all three collections but keeps "tip", so it gets past the first
        // guess and fails at the next stage, the crops.
        initial.anatomicalStructureByIdentifier("B")->meshes().take("body");
        moving->anatomicalStructureByIdentifier("B")->meshes().take("body");
        fixed.anatomicalStructureByIdentifier("B")->meshes().take("body");
        ScopedLogCapture log;
        const auto result = run();
        EXPECT_EQ(result.status, ASCRegistrationMethod::Failure);
        EXPECT_TRUE(result.deformation.structureDeformations.empty());
        EXPECT_EQ(logRecords(log, ""), (std::vector<LogRecord>{
                                          {Log::Warning, "Failed to extract first guess transformation for A"},
                                          {Log::Error, "Failed to compute crops/DISA features for structure B"},
                                          {Log::Error, "Unable to register any structures"},
                                      }));
    }
}

TEST_F(PerRivizedImageBasedRefineTest, FailureAndCancellationLeaveEveryWorkingStructureAsItWas)
{
    {
        SCOPED_TRACE("an initial structure missing after one was refined");
        // C is in the working and fixed collections but not in `initial`. The reference cast
        // throws if the clone is not a GenericASC.
        Testing::addGeneric(dynamic_cast<GenericASC&>(*moving), "C")->keypoints()["tip"] = Eigen::Vector3d(1, 1, 1);
        Testing::addGeneric(fixed, "C")->keypoints()["tip"] = Eigen::Vector3d(1, 1, 1);
        ScopedLogCapture log;
        const auto result = run();
        EXPECT_EQ(result.status, ASCRegistrationMethod::Failure);
        EXPECT_TRUE(result.deformation.structureDeformations.empty());
        // On failure the linear part must be the identity as well, so that nothing half computed
        // is handed back.
        EXPECT_TRUE(result.deformation.linearPart.toMatrix().isIdentity());
        EXPECT_EQ(logRecords(log, ""),
                  (std::vector<LogRecord>{{Log::Error, "Failed to find corresponding initial structure for C"}}));
        EXPECT_TRUE(unchanged());
    }
    {
        SCOPED_TRACE("cancelled before the second structure");
        // A fresh clone has no C, so the previous case's missing structure cannot be the cause of
        // this failure.
        moving = initial.cloneCollection();
        Properties settings;
        settings.setParam("similarityMeasure", int(ASImageBasedRefine::NONE));
        method.configure(&settings);
        // NONE polls nothing itself: the first poll passes, the second cancels.
        TestProgress progress(1);
        // The method keeps only a pointer, so the progress object has to live until run() returns.
        method.progress = &progress;
        ScopedLogCapture log;
        const auto result = run();
        EXPECT_EQ(result.status, ASCRegistrationMethod::Failure);
        EXPECT_TRUE(result.deformation.structureDeformations.empty());
        // Cancelling gives the same status as an error; the empty log is what tells them apart.
        EXPECT_TRUE(logRecords(log, "").empty());
        EXPECT_TRUE(unchanged());
    }
}

TEST_F(PerRivizedImageBasedRefineTest, TheCollectionRegistrationOffersAndRunsItOnlyWithBothImageSets)
{
    // An empty collection will do, since only the factory is asked and nothing is computed.
    GenericASC alone;
    EXPECT_EQ(ASCRegistration(fixed, alone, nullptr, nullptr).methodFactory().create("PerRivizedImageBasedRefine"),
              nullptr);
    EXPECT_EQ(ASCRegistration(fixed, alone, nullptr, &movingImages).methodFactory().create("PerRivizedImageBasedRefine"),
              nullptr);

    ASCRegistration registration(fixed, *moving, &fixedImages, &movingImages);
    const std::vector<std::string> offered = registration.methodFactory().identifiers();
    EXPECT_NE(std::find(offered.begin(), offered.end(), "PerRivizedImageBasedRefine"), offered.end());
    // The sequence is replaced before configuring, because the settings below go to the instance
    // that the sequence now holds.
    registration.replaceRegistrationSequence(std::vector<std::string>{"PerRivizedImageBasedRefine"}, false);
    ASSERT_EQ(registration.registrationSequence().size(), 1u);
    Properties settings;
    settings.setParam("similarityMeasure", int(ASImageBasedRefine::NCC));
    settings.setParam("cropMargin", 6.0);
    registration.registrationSequence()[0]->configure(&settings);
    // The result is to be applied to the moving collection, whose centres are checked below.
    registration.registrationMode.setValue(ASCRegistration::MoveMoving);
    registration.compute();
    ASSERT_EQ(registration.status(), Algorithm::Success);
    EXPECT_LT((meshCentre(*moving->anatomicalStructureByIdentifier("A")) - centreA).norm(), 0.3);
    EXPECT_LT((meshCentre(*moving->anatomicalStructureByIdentifier("B")) - centreB).norm(), 0.3);
    // The crops and descriptors are gone from every collection.
    const std::vector<const AnatomicalStructureCollection*> collections{&fixed, moving.get()};
    // rfind with position 0 looks only at the start of the name: it returns 0 when the name begins
    // with the prefix and npos otherwise.
    for (const AnatomicalStructureCollection* collection : collections)
        for (const char* id : {"A", "B"})
            for (const auto& entry : collection->anatomicalStructureByIdentifier(id)->images())
                EXPECT_NE(entry.first.rfind("Registration::", 0), 0u) << entry.first;
}
