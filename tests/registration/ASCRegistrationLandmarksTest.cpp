/*
 * Runs the two landmark methods on synthetic keypoints whose true motion is known. The fixture
 * makes the fixed collection by applying one similarity to the moving one, so a full fit must
 * bring the keypoints together to within rounding, and a rigid fit must leave the scale alone.
 * Each test is repeated for both methods, and options have to be set before runAndTakeOutput,
 * which performs the run and hands the result over.
 */
#include "registration/ASCRegistration.h"
#include "registration/PerRivized.h"
#include "registration/PointsAndPlanes.h"

#include "tests/deformation/CollectionDeformationTesting.h"
#include "tests/support/ScaledIso3Expectations.h"

#include "plugin/RivizedPlugin.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;
using Revududu::AnatomicalStructureRegistrations::PointsAndPlanes;
using PointsAndPlanesWrapper = Revududu::ASCRegistrationMethods::PerRivized<PointsAndPlanes>;

namespace
{
// Pairs a method chosen on the registration with the mode its wrapped PointsAndPlanes has to end
// up in.
struct RunCase
{
    ASCRegistration::RegistrationMethod method;
    PointsAndPlanes::Mode wrappedMode;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter when a
// test fails.
void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << "method " << int(c.method);
}

// Three vertebrae of four keypoints; the fixed collection is the moving one turned by 20
// degrees about an oblique axis, scaled by 1.1 and shifted.
class ASCRegistrationLandmarksTest : public ::testing::TestWithParam<RunCase>
{
protected:
    ASCRegistrationLandmarksTest()
    {
        // Files the registration methods in the factory, which has to happen before the
        // registration is created and run.
        EXPECT_EQ(plugin.init(), 0);
        const ScaledIso3 similarity(Eigen::Vector3d(0, 0, 30), rotationAbout({1, -2, 3}, 20 * M_PI / 180),
                                    Eigen::Vector3d(25, -12, 8), 1.1);
        for (int i = 0; i < 3; ++i)
        {
            const Eigen::Vector3d origin(0, 3.0 * i, 30.0 * i);
            // The four points do not lie in one plane and their distances from "a" differ, so
            // rotation and scale follow from a single structure without ambiguity.
            const KeypointSet points = {{"a", origin},
                                        {"b", origin + Eigen::Vector3d(14, 0, 1)},
                                        {"c", origin + Eigen::Vector3d(-2, 10, 0)},
                                        {"d", origin + Eigen::Vector3d(1, 3, 8)}};
            KeypointSet target;
            // Distances grow by the factor 1.1: "a" to "d" is about 8.60 before and 9.46 after.
            for (const auto& [key, position] : points)
                target[key] = similarity * position;
            addWithKeypoints(*fixed, "L" + std::to_string(i + 1), target);
            addWithKeypoints(*moving, "L" + std::to_string(i + 1), points);
        }
        registration = std::make_unique<ASCRegistration>(*fixed, *moving, nullptr, nullptr);
    }

    // The cast gives null if the output is not a collection, so the tests assert the pointer
    // before using it. The caller owns what is returned.
    std::unique_ptr<AnatomicalStructureCollection> runAndTakeOutput()
    {
        registration->registrationMethod.setValue(GetParam().method);
        registration->compute();
        EXPECT_EQ(registration->status(), Algorithm::Success);
        OwningDataList list = registration->takeOutput();
        return std::unique_ptr<AnatomicalStructureCollection>(
            dynamic_cast<AnatomicalStructureCollection*>(list.extractFirst(DataKind::Any).release()));
    }

    RivizedPlugin::RivizedPlugin plugin;
    std::unique_ptr<GenericASC> fixed = std::make_unique<GenericASC>();
    std::unique_ptr<GenericASC> moving = std::make_unique<GenericASC>();
    std::unique_ptr<ASCRegistration> registration;
};
}    // namespace

TEST_P(ASCRegistrationLandmarksTest, RecoversTheSimilarityOfEveryKeypoint)
{
    const std::unique_ptr<AnatomicalStructureCollection> output = runAndTakeOutput();
    ASSERT_NE(output, nullptr);
    // The landmark step is the second entry of the sequence. The cast to a reference throws if
    // another type stands there, so a changed sequence fails the test.
    const auto& wrapper = dynamic_cast<const PointsAndPlanesWrapper&>(*registration->registrationSequence().at(1));
    EXPECT_EQ(wrapper.registration.mode.value(), GetParam().wrappedMode);
    for (int i = 0; i < 3; ++i)
        for (const auto& [key, entry] : output->anatomicalStructure(i)->keypoints())
            EXPECT_LE((entry.value() - keypointOf(*fixed->anatomicalStructure(i), key)).norm(), 1e-9)
                << "structure " << i << ", keypoint " << key;
}

TEST_P(ASCRegistrationLandmarksTest, RigidKeepsTheScaleExactly)
{
    // The true scale is 1.1, so a free fit would not end at 1. The comparison with exactly 1.0
    // shows that the scale is left out of the fit and not merely estimated close to it.
    registration->rigid.setValue(true);
    const std::unique_ptr<AnatomicalStructureCollection> output = runAndTakeOutput();
    ASSERT_NE(output, nullptr);
    ASSERT_NE(registration->resultDeformation(), nullptr);
    EXPECT_EQ(registration->resultDeformation()->linearPart.scale, 1.0);
    // The scale could also hide in the parts of the single structures, so these are checked as
    // well.
    for (const auto& [identifier, deformation] : registration->resultDeformation()->structureDeformations)
        EXPECT_EQ(deformation.globalPart.scale, 1.0) << identifier;
    // Distances between the keypoints stay as they were in the moving collection.
    for (int i = 0; i < 3; ++i)
    {
        // Works because the run left the moving collection itself unchanged and delivered a
        // separate output.
        const AnatomicalStructure& before = *moving->anatomicalStructure(i);
        const AnatomicalStructure& after = *output->anatomicalStructure(i);
        for (const char* key : {"b", "c", "d"})
            EXPECT_NEAR((keypointOf(after, key) - keypointOf(after, "a")).norm(),
                        (keypointOf(before, key) - keypointOf(before, "a")).norm(), 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, ASCRegistrationLandmarksTest,
                         ::testing::Values(RunCase{ASCRegistration::PointsAndPlanes, PointsAndPlanes::RotationWithPlanes},
                                           RunCase{ASCRegistration::PointsRigidScaling,
                                                   PointsAndPlanes::RotationWithoutPlanes}),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores, hence plain texts rather than the printed parameter.
                             return info.param.method == ASCRegistration::PointsAndPlanes ? "PointsAndPlanes"
                                                                                          : "PointsRigidScaling";
                         });
