/*
 * Registers a mesh to radiographs by way of a synthetic CT, and checks the objects around that:
 * the nested registrations per resolution level and the controller made for the user interface.
 * The pose test builds the radiographs from one mesh, displaces an identical second one, runs
 * "compute" and reads the result from the second mesh's own matrix. The other tests need no
 * optimisation and use small 32-pixel frames.
 */
#include "platform/algo/FactoryRegistry.h"
#include "platform/ct/ui/ControllerFactory.h"
#include "platform/ct/Mesh2D3DRegistrationAlgorithm.h"
#include "platform/ct/ui/Mesh2D3DRegistrationController.h"
#include "platform/ct/XRay2D3DRegistrationAlgorithm.h"

#include "tests/support/CtScene.h"

#include <gtest/gtest.h>

using namespace Revududu;

TEST(Mesh2D3DRegistrationAlgorithmTest, RecoversTheRigidPoseOfAVertebraFromTwoFrames)
{
    auto truth = Testing::vertebraLikeMesh(Eigen::Vector3d(3, -2, 1));
    auto frames = Testing::radiographFrames(*truth, Testing::biplaneMatrices(96), 96);

    // The start: turned by (4°, -3°, 5°) about the body's centre and moved by (4, -3, 5) mm.
    auto moved = Testing::vertebraLikeMesh(Eigen::Vector3d(3, -2, 1));
    Eigen::Matrix4d start = Eigen::Matrix4d::Identity();
    const Eigen::Matrix3d turn = Pose::eulerToMat({4, -3, 5});
    start.topLeftCorner<3, 3>() = turn;
    // Turning about the centre c instead of the origin takes the translation c - R·c; the shift
    // comes on top. The centre (3, -2, 1) itself thus lands at (7, -5, 6).
    start.topRightCorner<3, 1>() = Eigen::Vector3d(3, -2, 1) - turn * Eigen::Vector3d(3, -2, 1) + Eigen::Vector3d(4, -3, 5);
    moved->setMatrix(start);

    CT::Mesh2D3DRegistrationAlgorithm registration(*frames, *moved);
    EXPECT_EQ(registration.xrayRegistration().numberOfNestedRegistrations(), 2);
    int changes = 0;
    registration.signalAlgorithmChanged.connect([&] { ++changes; });
    EXPECT_EQ(registration.runAction("compute"), Algorithm::Success);
    // One run reports one change, however many levels it went through.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(registration.xrayRegistration().currentRegistrationIndex.value(), 0) << "coarse first, fine last";

    const auto expected = Testing::worldVertices(*truth);
    const auto found = Testing::worldVertices(*moved);
    double squared = 0.0;
    // Both meshes come from the same builder with the same centre, so equal indices are the same
    // point and the root mean square distance needs no closest-point search.
    for (std::size_t i = 0; i < expected.size(); ++i)
        squared += (found[i] - expected[i]).squaredNorm();
    EXPECT_LT(std::sqrt(squared / double(expected.size())), 0.5);
    // The true mesh was never given a matrix, so whatever rotation is left in the moved mesh's
    // matrix is the error.
    const double angle = Eigen::AngleAxisd(Eigen::Matrix3d(moved->matrix().topLeftCorner<3, 3>())).angle();
    EXPECT_LT(angle * 180.0 / std::numbers::pi, 0.5);
    // The CT was made anew from the moved mesh: the registration starts at the optimum.
    EXPECT_LT(registration.xrayRegistration().nestedRegAlg(0).evaluate(), 0.01);
}

TEST(Mesh2D3DRegistrationAlgorithmTest, LevelsAreNestedRegistrationsFromFineToCoarse)
{
    auto mesh = Testing::vertebraLikeMesh();
    auto frames = Testing::radiographFrames(*mesh, Testing::biplaneMatrices(32), 32);
    CT::Mesh2D3DRegistrationAlgorithm registration(*frames, *mesh);
    CT::XRay2D3DRegistrationAlgorithm& xray = registration.xrayRegistration();
    EXPECT_FALSE(xray.actionFlag("compute"));
    EXPECT_TRUE(xray.setActionFlag("compute", true));
    EXPECT_TRUE(xray.actionFlag("compute"));
    EXPECT_FALSE(xray.setActionFlag("no such action", true));
    EXPECT_FALSE(xray.actionFlag("no such action"));
    xray.levels.setValue(3);
    ASSERT_EQ(xray.numberOfNestedRegistrations(), 3);
    // The stride doubles from level to level: 1, 2, 4.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(xray.nestedRegAlg(i).stride(), 1 << i);
    xray.currentRegistrationIndex.setValue(2);
    EXPECT_EQ(&xray.currentRegistration(), &xray.nestedRegAlg(2));
    // Zero levels still leave one registration, and the current index, 2 until now, has to end up
    // on one that exists.
    xray.levels.setValue(0);
    EXPECT_EQ(xray.numberOfNestedRegistrations(), 1);
    EXPECT_EQ(&xray.currentRegistration(), &xray.nestedRegAlg(0));

    int flagChanges = 0;
    xray.nestedRegAlg(0).optimising.signalValueChanged.connect([&] { ++flagChanges; });
    xray.nestedRegAlg(0).optimising.setValue(1);
    // Setting the value it already has must not signal again, hence one change for two calls.
    xray.nestedRegAlg(0).optimising.setValue(1);
    EXPECT_EQ(flagChanges, 1);
}

TEST(Mesh2D3DRegistrationAlgorithmTest, TheCTLibrarysFactoryMakesItsController)
{
    CT::ControllerFactory::registerWithHost();
    // Registering a second time must add no second factory; the count at the end of the test shows
    // it.
    CT::ControllerFactory::registerWithHost();
    auto mesh = Testing::vertebraLikeMesh();
    auto frames = Testing::radiographFrames(*mesh, Testing::biplaneMatrices(32), 32);
    CT::Mesh2D3DRegistrationAlgorithm registration(*frames, *mesh);

    std::unique_ptr<AlgorithmController> controller(FactoryRegistry::get().createAlgorithmController(&registration));
    auto* panel = dynamic_cast<CT::Mesh2D3DRegistrationController*>(controller.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(&panel->registration(), &registration);
    panel->init();
    EXPECT_NE(panel->findChild<QWidget*>("XRay2D3DRegistration"), nullptr);

    CT::XRay2D3DRegistrationAlgorithm& other = registration.xrayRegistration();
    // The factory answers null for the nested algorithm, as it makes a controller for the outer
    // one only by its type, not for whatever belongs to it.
    EXPECT_EQ(CT::ControllerFactory().create(&other), nullptr);
    int ours = 0;
    for (const auto* factory : FactoryRegistry::get().algorithmControllerFactories())
        ours += dynamic_cast<const CT::ControllerFactory*>(factory) != nullptr;
    EXPECT_EQ(ours, 1);
}
