// The moving image set follows a MoveMoving run: the background field of the whole result, with
// the image deformations of single structures blended in by Shepard weights. Run on the GPU
// where it can, and a second time on the CPU alone (RIVIZED_GL=0).
#include "tests/registration/WarpingFixture.h"
#include "registration/AlignStructuresByTranslation.h"
#include "registration/AutomaticRegistration.h"
#include "registration/PerRivized.h"
#include "registration/RegisterCollections.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <cmath>
#include <variant>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// Every point of the mesh moved by a shear along x that grows with y: no similarity takes it.
AnatomicalStructurePointwiseDeformation shear(const Mesh& mesh, const Eigen::Vector3d& centre)
{
    std::vector<Eigen::Vector3d> displacements;
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
        displacements.emplace_back(0.25 * (mesh.vertex(i).y() - centre.y()), 0.0, 0.0);
    return AnatomicalStructurePointwiseDeformation(ScaledIso3(), std::move(displacements));
}

void expectNear(const Eigen::Vector3f& got, const Eigen::Vector3d& want, double tolerance, const std::string& where)
{
    EXPECT_LE((got.cast<double>() - want).cwiseAbs().maxCoeff(), tolerance)
        << where << ": " << got.transpose() << " / " << want.transpose();
}

// Weights with the defaults: 1 / 0.5³ within 2.5 mm of a surface, and 1 / 20³ for the background.
constexpr double inside = 8.0;
constexpr double backgroundWeight = 0.000125;
}    // namespace

struct ASCRegistrationWarping : WarpingFixture
{
    /// A structure deformation with a dense part shifting by `shift`, and the shear of its mesh.
    AnatomicalStructureDeformation shearedAndShifted(const std::string& identifier, const Eigen::Vector3d& shift) const
    {
        const AnatomicalStructure& structure = *initialMoving->anatomicalStructureByIdentifier(identifier);
        const Eigen::Vector3d centre = identifier == "A" ? centreA : centreB;
        AnatomicalStructureDeformation deformation{ScaledIso3()};
        deformation.meshDeformations.emplace("surface", shear(*structure.meshes()["surface"].value(), centre));
        deformation.denseDeformation.emplace(shiftingBy(shift, centre));
        return deformation;
    }

    /// Where the warped image at world point x reads the moving image (its voxel coordinates, mm).
    Eigen::Vector3d readAt(const Eigen::Vector3d& x) const
    {
        const std::shared_ptr<Deformation> deformation = movingImage->deformation(-1);
        EXPECT_TRUE(deformation);
        return (movingImage->matrix() * deformation->transformPoint(x).homogeneous()).head<3>();
    }
    /// The same coordinates of a world point of the initial image: the content that lay there.
    Eigen::Vector3d contentFrom(const Eigen::Vector3d& source) const
    {
        return (initialImage->matrix() * source.homogeneous()).head<3>();
    }
    static constexpr double voxel = 2.0;
};

TEST_F(ASCRegistrationWarping, WithoutBlendingTheBackgroundFieldIsTheDeformationAndNoWeightIsSought)
{
    // B's fixed counterpart has no mesh: a weight would be sought, and its absence reported.
    fixed->anatomicalStructureByIdentifier("B")->meshes().clear();
    ASCDeformation result(translationBy({0, 0, 4}));
    result.structureDeformations.emplace("A", shearedAndShifted("A", {3, 0, 0}));
    result.structureDeformations.emplace("B", shearedAndShifted("B", {0, -3, 0}));
    blending().performBlending.setValue(false);

    ScopedLogCapture log;
    ASSERT_TRUE(runWith(result));
    EXPECT_EQ(registrationMessages(log), std::vector<std::string>{});
    const FieldValues background = backgroundField();
    EXPECT_EQ(field().vectors, background.vectors);
    EXPECT_GT(background.at(centreA + Eigen::Vector3d(0, 5, 0)).norm(), 0.5f) << "the shear shows in the background";
}

TEST_F(ASCRegistrationWarping, WithoutAnyDensePartTheFieldIsTheBackgroundAndNothingIsReported)
{
    ASCDeformation result(translationBy({0, 0, 4}));
    AnatomicalStructureDeformation deformation = shearedAndShifted("A", {3, 0, 0});
    deformation.denseDeformation.reset();
    result.structureDeformations.emplace("A", std::move(deformation));

    ScopedLogCapture log;
    ASSERT_TRUE(runWith(result));
    EXPECT_EQ(registrationMessages(log), std::vector<std::string>{});
    const FieldValues background = backgroundField();
    const FieldValues blended = field();
    ASSERT_EQ(blended.vectors.size(), background.vectors.size());
    // W holds the background weight in single precision: c / W is 1 to within its rounding.
    for (std::size_t i = 0; i < blended.vectors.size(); ++i)
        ASSERT_LE((blended.vectors[i] - background.vectors[i]).cwiseAbs().maxCoeff(),
                  1.2e-7f * background.vectors[i].cwiseAbs().maxCoeff())
            << i;
}

TEST_F(ASCRegistrationWarping, ABlendedStructureTakesItsSurroundingsAndLeavesTheRestToTheBackground)
{
    ASCDeformation result(translationBy({0, 0, 4}));
    result.structureDeformations.emplace("A", shearedAndShifted("A", {3, 0, 0}));

    ScopedLogCapture log;
    ASSERT_TRUE(runWith(result));
    EXPECT_EQ(registrationMessages(log), std::vector<std::string>{});
    const FieldValues blended = field();
    const FieldValues background = backgroundField();
    const FieldValues u = structureDisplacement("A", blended.grid);

    // Inside the structure and on its surface the structure weighs 8.
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0, 4, 0), Eigen::Vector3d(0, 0, -4)})
    {
        const Eigen::Vector3d x = centreA + offset;
        const Eigen::Vector3d want =
            (inside * u.at(x).cast<double>() + backgroundWeight * background.at(x).cast<double>()) /
            (inside + backgroundWeight);
        expectNear(blended.at(x), want, 2e-6, "near A");
        EXPECT_GT((u.at(x) - background.at(x)).norm(), 1.0f) << "the two terms differ";
    }
    // Outside A's weight grid (its meshes plus 10 mm) the background field stands alone.
    int outside = 0;
    for (std::size_t i = 0; i < blended.vectors.size(); ++i)
        if ((blended.worldOf(i) - centreA).cwiseAbs().maxCoeff() > 6.0 + 10.0 + 4.0)
        {
            ++outside;
            ASSERT_LE((blended.vectors[i] - background.vectors[i]).cwiseAbs().maxCoeff(),
                      1.2e-7f * background.vectors[i].cwiseAbs().maxCoeff())
                << blended.worldOf(i).transpose();
        }
    EXPECT_GT(outside, 100);
}

TEST_F(ASCRegistrationWarping, OverlappingStructuresShareTheirVoxelsEqually)
{
    // Both fixed structures lie at A's place; each carries its own shift.
    fixed->anatomicalStructureByIdentifier("B")->meshes().set("surface", sphereAt(centreA, 6.0));
    ASCDeformation result(translationBy({0, 0, 4}));
    result.structureDeformations.emplace("A", shearedAndShifted("A", {3, 0, 0}));
    AnatomicalStructureDeformation b{ScaledIso3()};
    b.denseDeformation.emplace(shiftingBy({0, -2, 1}, centreA));
    result.structureDeformations.emplace("B", std::move(b));

    ASSERT_TRUE(runWith(result));
    const FieldValues blended = field();
    const FieldValues background = backgroundField();
    const FieldValues uA = structureDisplacement("A", blended.grid);
    const FieldValues uB = structureDisplacement("B", blended.grid);
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(4, 0, 0)})
    {
        const Eigen::Vector3d x = centreA + offset;
        const Eigen::Vector3d want = (inside * (uA.at(x) + uB.at(x)).cast<double>() +
                                      backgroundWeight * background.at(x).cast<double>()) /
                                     (2 * inside + backgroundWeight);
        expectNear(blended.at(x), want, 2e-6, "inside both");
    }
}

TEST_F(ASCRegistrationWarping, AStructureMissingInTheFixedCollectionIsSkippedWithWarnings)
{
    ASCDeformation result(translationBy({0, 0, 4}));
    AnatomicalStructureDeformation ghost{ScaledIso3()};
    ghost.denseDeformation.emplace(shiftingBy({3, 0, 0}, centreA));
    result.structureDeformations.emplace("Ghost", std::move(ghost));
    AnatomicalStructureDeformation a = shearedAndShifted("A", {0, 0, 0});
    a.denseDeformation.reset();
    result.structureDeformations.emplace("A", std::move(a));

    ScopedLogCapture log;
    ASSERT_TRUE(runWith(result));
    EXPECT_EQ(registrationMessages(log),
              (std::vector<std::string>{
                  "3|Skipping image deformation of structure 'Ghost' from blending: no meshes on the fixed structure "
                  "to derive a Shepard weight from.",
                  "3|None of the 1 structure(s) with an image deformation could be blended into the moving image; only "
                  "the background (mesh/keypoint-based) deformation will be applied."}));
    const FieldValues background = backgroundField();
    const FieldValues blended = field();
    for (std::size_t i = 0; i < blended.vectors.size(); ++i)
        ASSERT_LE((blended.vectors[i] - background.vectors[i]).cwiseAbs().maxCoeff(),
                  1.2e-7f * background.vectors[i].cwiseAbs().maxCoeff())
            << i;
}

TEST_F(ASCRegistrationWarping, AFixedMeshWithoutAGridOrADistanceIsSkippedWithAnError)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<Mesh> mesh;
        const char* reason;
    };
    auto pointsOnly = std::make_unique<Mesh>("points");
    for (int i = 0; i < 4; ++i)
        pointsOnly->addVertex(centreA + Eigen::Vector3d(i, i % 2, 0));
    Case cases[] = {
        {"no vertices", std::make_unique<Mesh>("empty"), "failed to compute a bounding image descriptor."},
        {"no faces", std::move(pointsOnly), "failed to compute a distance image."},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fixed->anatomicalStructureByIdentifier("A")->meshes().set("surface", std::move(c.mesh));
        ASCDeformation result(translationBy({0, 0, 4}));
        result.structureDeformations.emplace("A", shearedAndShifted("A", {3, 0, 0}));

        ScopedLogCapture log;
        ASSERT_TRUE(runWith(result));
        EXPECT_EQ(registrationMessages(log),
                  (std::vector<std::string>{
                      std::string("4|Skipping image deformation of structure 'A' from blending: ") + c.reason,
                      "3|None of the 1 structure(s) with an image deformation could be blended into the moving "
                      "image; only the background (mesh/keypoint-based) deformation will be applied."}));
    }
}

// Values no run can mean, and weight grids too large for any use, fail the run before the
// image or the collection moves, in one error naming the parameter.
TEST_F(ASCRegistrationWarping, ValuesOutsideTheirRangeAndGridsTooLargeFailTheRunBeforeAnythingMoves)
{
    // A fixed structure of 60 cm, whose weight grid at 0.1 mm holds some 6200 voxels a side.
    addGeneric(*fixed, "C")->meshes().set("surface", sphereAt(Eigen::Vector3d(0, 0, 400), 300.0));
    using Setting = void (*)(ASCRegistration&, double);
    const Setting background = [](ASCRegistration& r, double v) { r.imageDeformationBlending.value().bgDistance.setValue(v); };
    const Setting power = [](ASCRegistration& r, double v) { r.imageDeformationBlending.value().power.setValue(v); };
    const Setting margin = [](ASCRegistration& r, double v) { r.imageDeformationBlending.value().weightMargin.setValue(v); };
    const Setting resolution = [](ASCRegistration& r, double v) { r.deformationFieldResolution.setValue(v); };
    struct Case
    {
        Setting set;
        double value;
        double restored;
        std::string error;
    };
    const Case cases[] = {
        {background, -20.0, 20.0,
         "the parameter \"imageDeformationBlending/bgDistance\" is -20, but it takes a number from 0 to 1000"},
        {background, std::nan(""), 20.0,
         "the parameter \"imageDeformationBlending/bgDistance\" is nan, but it takes a number from 0 to 1000"},
        {power, 1e300, 3.0,
         "the parameter \"imageDeformationBlending/power\" is 1e+300, but it takes a number from 0 to 10"},
        {margin, -1000.0, 2.0,
         "the parameter \"imageDeformationBlending/weightMargin\" is -1000, but it takes a number from -100 to 100"},
        {margin, std::nan(""), 2.0,
         "the parameter \"imageDeformationBlending/weightMargin\" is nan, but it takes a number from -100 to 100"},
        {resolution, 0.0, 4.0, "the parameter \"deformationFieldResolution\" is 0, but it takes a number from 0.1 to 100"},
        {resolution, -4.0, 4.0,
         "the parameter \"deformationFieldResolution\" is -4, but it takes a number from 0.1 to 100"},
        {resolution, std::nan(""), 4.0,
         "the parameter \"deformationFieldResolution\" is nan, but it takes a number from 0.1 to 100"},
        {resolution, 0.1, 4.0, "\"deformationFieldResolution\" 0.1 mm implies a blending weight grid for structure C of "},
    };
    ASCDeformation result(translationBy({0, 0, 4}));
    result.structureDeformations.emplace("A", shearedAndShifted("A", {3, 0, 0}));
    const Eigen::Vector3d before = moving->anatomicalStructureByIdentifier("A")->meshes()["surface"].value()->vertex(0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        c.set(registration, c.value);
        ScopedLogCapture log;
        EXPECT_FALSE(runWith(result));
        const std::vector<std::string> messages = registrationMessages(log);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].starts_with("4|" + c.error)) << messages[0];
        EXPECT_FALSE(movingImage->deformation(-1));
        EXPECT_EQ(moving->anatomicalStructureByIdentifier("A")->meshes()["surface"].value()->vertex(0), before);
        c.set(registration, c.restored);
    }
    EXPECT_TRUE(runWith(result)) << "the restored values run";
}

// Values at the ends of what the blending takes run: a background distance of 0 makes the
// background field the deformation, with one warning; a negative margin lowers the structure's
// weight near it to that of a point further out.
TEST_F(ASCRegistrationWarping, ABackgroundDistanceOfZeroAndANegativeMarginRun)
{
    ASCDeformation result(translationBy({0, 0, 4}));
    result.structureDeformations.emplace("A", shearedAndShifted("A", {3, 0, 0}));
    blending().bgDistance.setValue(0.0);
    {
        ScopedLogCapture log;
        ASSERT_TRUE(runWith(result));
        const std::vector<std::string> messages = registrationMessages(log);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].starts_with("3|The background distance 0 mm")) << messages[0];
        EXPECT_EQ(field().vectors, backgroundField().vectors);
    }
    blending().bgDistance.setValue(20.0);
    ASSERT_TRUE(runWith(result));
    const FieldValues margin2 = field();
    blending().weightMargin.setValue(-5.0);
    ScopedLogCapture log;
    ASSERT_TRUE(runWith(result));
    EXPECT_EQ(registrationMessages(log), std::vector<std::string>{});
    const FieldValues closer = field();
    const FieldValues background = backgroundField();
    const Eigen::Vector3d inA = centreA + Eigen::Vector3d(0, 4, 0);
    for (const Eigen::Vector3f& v : closer.vectors)
        ASSERT_TRUE(v.allFinite());
    EXPECT_LT((closer.at(inA) - background.at(inA)).norm(), (margin2.at(inA) - background.at(inA)).norm())
        << "the background weighs more against the structure";
}

// Warping again after a run with blending values changed since: a background distance that gives
// no weight leaves the background field alone, with one warning.
TEST_F(ASCRegistrationWarping, ABackgroundDistanceThatGivesNoWeightLeavesTheBackgroundFieldWithOneWarning)
{
    ASCDeformation result(translationBy({0, 0, 4}));
    result.structureDeformations.emplace("A", shearedAndShifted("A", {3, 0, 0}));
    ASSERT_TRUE(runWith(result));
    for (const double distance : {0.0, -20.0, std::nan("")})
    {
        SCOPED_TRACE(distance);
        blending().bgDistance.setValue(distance);
        ScopedLogCapture log;
        ASSERT_TRUE(registration.deformMoving());
        const std::vector<std::string> messages = registrationMessages(log);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].starts_with("3|")) << messages[0];
        EXPECT_NE(messages[0].find("only the background"), std::string::npos) << messages[0];
        const FieldValues blended = field();
        EXPECT_EQ(blended.vectors, backgroundField().vectors);
        for (const Eigen::Vector3f& v : blended.vectors)
            ASSERT_TRUE(v.allFinite());
    }
}

TEST_F(ASCRegistrationWarping, AFailingBackgroundFieldFailsTheRunBeforeTheCollectionMoves)
{
    // A mesh that only the fixed structure has cannot carry displacements: the applier refuses.
    fixed->anatomicalStructureByIdentifier("A")->meshes().set("extra", sphereAt(centreA, 3.0));
    ASCDeformation result(translationBy({0, 0, 4}));
    AnatomicalStructureDeformation a = shearedAndShifted("A", {3, 0, 0});
    a.meshDeformations.emplace("extra", shear(*sphereAt(centreA, 3.0), centreA));
    result.structureDeformations.emplace("A", std::move(a));
    const Eigen::Vector3d before = moving->anatomicalStructureByIdentifier("A")->meshes()["surface"].value()->vertex(0);

    ScopedLogCapture log;
    EXPECT_FALSE(runWith(result));
    bool applierSaidWhy = false;
    for (const Log::Message& m : log.messages(Log::Error))
        applierSaidWhy |= m.category == "RivizedPlugin.ApplyASCDeformation";
    EXPECT_TRUE(applierSaidWhy);
    EXPECT_EQ(registrationMessages(log), std::vector<std::string>{});
    EXPECT_TRUE(registration.resultDeformation()) << "kept when only the warping failed";
    EXPECT_EQ(moving->anatomicalStructureByIdentifier("A")->meshes()["surface"].value()->vertex(0), before);
}

TEST_F(ASCRegistrationWarping, TheWarpedImageFollowsEachStructureAndElsewhereTheBackground)
{
    // The common part lifts everything by 4 mm; A's image deformation moves it 3 mm further
    // along x, B's 3 mm back along y.
    const Eigen::Vector3d lift(0, 0, 4);
    const Eigen::Vector3d shiftA(3, 0, 0);
    const Eigen::Vector3d shiftB(0, -3, 0);
    ASCDeformation result(translationBy(lift));
    for (const auto& [identifier, shift] : {std::pair{"A", shiftA}, std::pair{"B", shiftB}})
    {
        AnatomicalStructureDeformation deformation{ScaledIso3()};
        deformation.denseDeformation.emplace(shiftingBy(shift, identifier == std::string("A") ? centreA : centreB));
        result.structureDeformations.emplace(identifier, std::move(deformation));
    }
    // The fixed structures lie where the result takes the moving ones.
    fixed->anatomicalStructureByIdentifier("A")->meshes().set("surface", sphereAt(centreA + shiftA + lift, 6.0));
    fixed->anatomicalStructureByIdentifier("B")->meshes().set("surface", sphereAt(centreB + shiftB + lift, 6.0));
    ASSERT_TRUE(runWith(result));
    ASSERT_TRUE(movingImage->deformation(-1));

    // Where the warped image at x reads the moving image, against where the content that ought
    // to be at x lay in the initial image.
    for (const Eigen::Vector3d& offset :
         {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(3, 0, 0), Eigen::Vector3d(0, -3, 2), Eigen::Vector3d(0, 0, -5)})
    {
        const Eigen::Vector3d nearA = centreA + shiftA + lift + offset;
        EXPECT_LE((readAt(nearA) - contentFrom(nearA - lift - shiftA)).norm(), voxel) << "A " << offset.transpose();
        const Eigen::Vector3d nearB = centreB + shiftB + lift + offset;
        EXPECT_LE((readAt(nearB) - contentFrom(nearB - lift - shiftB)).norm(), voxel) << "B " << offset.transpose();
    }
    for (const Eigen::Vector3d& far : {Eigen::Vector3d(0, 0, 4), Eigen::Vector3d(0, 20, 0), Eigen::Vector3d(0, -20, 10)})
        EXPECT_LE((readAt(far) - contentFrom(far - lift)).norm(), voxel) << "far " << far.transpose();
}

// A structure's own similarity comes on top of the common part: the image about it moves by
// both, in the same direction as the structure.
TEST_F(ASCRegistrationWarping, TheWarpedImageFollowsAStructuresOwnSimilarityOnTopOfTheCommonPart)
{
    const Eigen::Vector3d lift(0, 0, 4);
    const Eigen::Vector3d own(0, 5, 0);
    ASCDeformation result(translationBy(lift));
    AnatomicalStructureDeformation a{translationBy(own)};
    a.denseDeformation.emplace(shiftingBy(Eigen::Vector3d::Zero(), centreA));
    result.structureDeformations.emplace("A", std::move(a));
    result.structureDeformations.emplace("B", AnatomicalStructureDeformation{ScaledIso3()});
    fixed->anatomicalStructureByIdentifier("A")->meshes().set("surface", sphereAt(centreA + own + lift, 6.0));
    fixed->anatomicalStructureByIdentifier("B")->meshes().set("surface", sphereAt(centreB + lift, 6.0));
    ASSERT_TRUE(runWith(result));
    ASSERT_TRUE(movingImage->deformation(-1));

    for (const Eigen::Vector3d& offset : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(3, 0, 0), Eigen::Vector3d(0, -3, 2)})
    {
        const Eigen::Vector3d nearA = centreA + own + lift + offset;
        EXPECT_LE((readAt(nearA) - contentFrom(nearA - lift - own)).norm(), voxel) << offset.transpose();
    }
    const Eigen::Vector3d nearB = centreB + lift;
    EXPECT_LE((readAt(nearB) - contentFrom(nearB - lift)).norm(), voxel);
}

TEST_F(ASCRegistrationWarping, WithoutAnImageSetOrAResultTheWarpingRefusesAndChangesNothing)
{
    GenericASC fixedOnly;
    GenericASC movingOnly;
    ASCRegistration withoutImage(fixedOnly, movingOnly, nullptr, nullptr);
    for (ASCRegistration* r : {&withoutImage, &registration})
    {
        ScopedLogCapture log;
        EXPECT_FALSE(r->deformMoving());
        EXPECT_EQ(registrationMessages(log), std::vector<std::string>{"4|Algorithm is in invalid state"});
    }
    EXPECT_EQ(movingImage->deformation(-1), nullptr);
    EXPECT_TRUE(movingImage->matrixToWorld().isApprox(initialImage->matrixToWorld()));
}

// The image-deformation algorithm's menu run with the registration the plug-in hands it: the
// moving spheres lie 3 mm further along x; the run registers them onto the fixed ones and moves
// the image with the inverted result, 3 mm along x.
TEST_F(ASCRegistrationWarping, TheMenuRunOfTheImageDeformationRegistersTheCollectionsAutomatically)
{
    // The automatic method's steps, as the plug-in registers them when it starts.
    ASCRegistrationMethod::Factory& methods = ASCRegistrationMethod::factory();
    methods.registerType<ASCRegistrationMethods::AlignStructuresByTranslation>();
    methods.registerType<ASCRegistrationMethods::PerRivized<AnatomicalStructureRegistrations::AutomaticRegistration>>(
        std::string("Automatic"), std::string("Automatic"));
    const Eigen::Vector3d shift(3, 0, 0);
    auto shifted = std::make_unique<GenericASC>();
    addGeneric(*shifted, "A")->meshes().set("surface", sphereAt(centreA + shift, 6.0));
    addGeneric(*shifted, "B")->meshes().set("surface", sphereAt(centreB + shift, 6.0));

    const std::variant<ASCDeformation, int> result = registerCollectionsAutomatically(*fixed, *shifted, nullptr);
    ASSERT_TRUE(std::holds_alternative<ASCDeformation>(result));
    const ScaledIso3& linear = std::get<ASCDeformation>(result).linearPart;
    EXPECT_LE((linear * (centreA + shift) - centreA).norm(), 0.05);

    ApplyASCDeformation::setCollectionRegistration(registerCollectionsAutomatically);
    const Eigen::Matrix4d pose = movingImage->get(-1)->matrixToWorld();
    ApplyASCDeformation run(*movingImage, *fixed, *shifted);
    run.compute();
    ApplyASCDeformation::setCollectionRegistration(nullptr);
    EXPECT_EQ(run.status(), Algorithm::Success);
    const Eigen::Vector3d moved = movingImage->get(-1)->matrixToWorld().block<3, 1>(0, 3) - pose.block<3, 1>(0, 3);
    EXPECT_LE((moved - shift).norm(), 0.05) << moved.transpose();
}
