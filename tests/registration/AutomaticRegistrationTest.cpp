/*
 * Checks how AutomaticRegistration picks one of four ordered candidates from the data two
 * structures share and the motion its owner requests, and that it then runs that one alone. The
 * tests fill a StructurePair, and choice() turns the pointer from selectRegistrationMethod() into
 * a list position that a table can name. The owner's registrationType is changed between calls to
 * show that it is read at each selection. computeRegistration() is tried where the choice is the
 * identity, where there is none and where the chosen candidate fails.
 */
#include "registration/AutomaticRegistration.h"

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "plugin/RivizedPlugin.h"
#include "registration/ASCRegistration.h"
#include "registration/DeformableMesh.h"
#include "registration/ImageRegistration.h"
#include "registration/PerRivized.h"
#include "registration/PointsAndPlanes.h"
#include "tests/platform/algorithms/TestMeshes.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::AnatomicalStructureRegistrations;

namespace
{
/// What a pair of structures shares.
enum Shares : int
{
    // Distinct bits, so that a row can combine them: Keypoints | Meshes is 3, and 3 & Images is 0.
    Nothing = 0,
    Keypoints = 1,
    Meshes = 2,
    Images = 4,
};

struct StructurePair
{
    GenericAnatomicalStructure fixed{"L1"};
    GenericAnatomicalStructure moving{"L1"};

    explicit StructurePair(int shares)
    {
        // Both sides get equal data under equal keys, so whatever is set counts as shared; with
        // Nothing both stay empty.
        for (GenericAnatomicalStructure* s : {&fixed, &moving})
        {
            if (shares & Keypoints)
                s->keypoints()["k"] = Eigen::Vector3d(1, 2, 3);
            if (shares & Meshes)
                s->meshes().set("m", Testing::icosphere(10.0, 1));
            // An image set without content is enough for the selection, which is made here without
            // computing anything.
            if (shares & Images)
                s->images().set("ct", std::make_unique<SharedImageSet>());
        }
    }
};

/// The position in the candidate list of the choice for the pair, or -1 for none.
int choice(const AutomaticRegistration& automatic, int shares)
{
    StructurePair pair(shares);
    const AnatomicalStructureRegistration* chosen = automatic.selectRegistrationMethod(pair.fixed, pair.moving, nullptr);
    // Each lookup also checks that canRegister() agrees with the selection: it must be false
    // exactly when the choice is null.
    EXPECT_EQ(automatic.canRegister(pair.fixed, pair.moving, true, nullptr), chosen != nullptr);
    // The choice points into the list itself, so comparing addresses finds its position. A null
    // choice matches no candidate and falls through to -1.
    for (std::size_t i = 0; i < automatic.registrations.size(); ++i)
        if (automatic.registrations[i].get() == chosen)
            return int(i);
    return -1;
}

// These positions follow the order that HoldsItsCandidatesInOrder pins down; if the list is
// reordered, they must change with it.
constexpr int identity = 0, points = 1, mesh = 2, image = 3, none = -1;

// The collections are declared before the owner because it is constructed from them, and members
// are built in declaration order.
struct Owned : ::testing::Test
{
    GenericASC fixed, moving;
    ASCRegistration owner{fixed, moving, nullptr, nullptr};
};
}    // namespace

TEST(AutomaticRegistration, HoldsItsCandidatesInOrder)
{
    const AutomaticRegistration automatic;
    // Fatal on failure, since the lines below index up to position 3.
    ASSERT_EQ(automatic.registrations.size(), 4u);
    EXPECT_EQ(automatic.registrations[0]->registrationType(), AnatomicalStructureRegistration::GlobalLinear);
    const auto* pointsAndPlanes = dynamic_cast<const PointsAndPlanes*>(automatic.registrations[1].get());
    ASSERT_NE(pointsAndPlanes, nullptr);
    EXPECT_EQ(pointsAndPlanes->mode.value(), PointsAndPlanes::RotationWithPlanes);
    EXPECT_NE(dynamic_cast<const DeformableMesh*>(automatic.registrations[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<const ImageRegistration*>(automatic.registrations[3].get()), nullptr);
    EXPECT_EQ(automatic.owner, nullptr);
    EXPECT_EQ(automatic.registrationType(), AnatomicalStructureRegistration::Deformable);
}

TEST_F(Owned, ChoosesByTheDataAndTheRequestedMotion)
{
    // The last four fields are expected positions: without an owner, then with the owner set to
    // Everything, to RegistrationType(3) and to None.
    struct Row
    {
        int shares;
        int withoutOwner, requested7, requested3, requested0;
    };
    // A request of 3 changes the preference but does not rule the mesh out: Keypoints | Meshes
    // goes from mesh (2) to points (1), while Meshes alone stays at mesh. With all three shared,
    // it moves from mesh to image (3). None gives the identity (0) in every row, even where
    // nothing is shared.
    const std::vector<Row> table = {
        {Keypoints | Meshes, mesh, mesh, points, identity},
        {Keypoints | Images, image, image, image, identity},
        {Keypoints, points, points, points, identity},
        {Meshes, mesh, mesh, mesh, identity},
        {Keypoints | Meshes | Images, mesh, mesh, image, identity},
        {Nothing, none, none, none, identity},
    };
    const AutomaticRegistration withoutOwner;
    // Built once, before the owner's type is first set, so the changing results in the loop show
    // that no type is stored at construction.
    AutomaticRegistration owned(&owner);
    for (const Row& row : table)
    {
        EXPECT_EQ(choice(withoutOwner, row.shares), row.withoutOwner) << row.shares;
        owner.registrationType.setValue(AnatomicalStructureRegistration::Everything);
        EXPECT_EQ(owned.registrationType(), AnatomicalStructureRegistration::Everything);
        EXPECT_EQ(choice(owned, row.shares), row.requested7) << row.shares;
        owner.registrationType.setValue(AnatomicalStructureRegistration::RegistrationType(3));
        EXPECT_EQ(choice(owned, row.shares), row.requested3) << row.shares;
        owner.registrationType.setValue(AnatomicalStructureRegistration::None);
        EXPECT_EQ(choice(owned, row.shares), row.requested0) << row.shares;
    }
}

TEST_F(Owned, GivesTheIdentityWhenNoMotionIsRequested)
{
    owner.registrationType.setValue(AnatomicalStructureRegistration::None);
    const AutomaticRegistration automatic(&owner);
    // The identity needs no shared data, so even an empty pair gives a result here, where without
    // an owner it would give none.
    StructurePair pair(Nothing);
    const auto result = automatic.computeRegistration(pair.fixed, pair.moving, false, nullptr);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->globalPart.center);
    EXPECT_EQ(result->globalPart.translation, Eigen::Vector3d::Zero());
    EXPECT_TRUE(result->meshDeformations.empty());
    EXPECT_TRUE(result->keypointDisplacements.empty());
}

TEST(AutomaticRegistration, SaysWhenNoCandidateFits)
{
    const AutomaticRegistration automatic;
    StructurePair pair(Nothing);
    // Capturing starts after the setup, so only messages from the computation are counted.
    ScopedLogCapture log;
    EXPECT_FALSE(automatic.computeRegistration(pair.fixed, pair.moving, false, nullptr));
    // Must hold before front() is used, which is undefined on an empty list.
    ASSERT_EQ(log.messages(Log::Info).size(), 1u);
    EXPECT_EQ(log.messages(Log::Info).front().text, "Failed to find suitable registration method for L1");
    EXPECT_EQ(log.messages(Log::Info).front().category, "");
}

TEST(AutomaticRegistration, ReturnsTheChosenCandidatesFailureWithoutTryingAnother)
{
    // Meshes and images are shared; the meshes win, and their registration fails (a limit of
    // 0 MB), although the (empty) image sets would have been tried next.
    AutomaticRegistration automatic;
    // The cast to a reference throws if position 2 holds another type, so a reordered list fails
    // the test instead of changing the wrong candidate.
    dynamic_cast<DeformableMesh&>(*automatic.registrations[2]).memoryLimitMB.setValue(0);
    StructurePair pair(Meshes | Images);
    ScopedLogCapture log;
    EXPECT_FALSE(automatic.computeRegistration(pair.fixed, pair.moving, false, nullptr));
    // A message about skipped images would show that the image candidate ran after the mesh
    // candidate had failed.
    for (const Log::Message& m : log.messages(Log::Debug))
        EXPECT_EQ(m.text.find("Skipping image"), std::string::npos) << m.text;
}

TEST_F(Owned, FollowsTheOwnerThatBuiltItsSequence)
{
    RivizedPlugin::RivizedPlugin plugin;
    ASSERT_EQ(plugin.init(), 0);
    ASCRegistration registration(fixed, moving, nullptr, nullptr);
    registration.registrationMethod.setValue(ASCRegistration::Automatic);
    registration.replaceRegistrationSequence(std::vector<std::string>{"AlignStructuresByTranslation", "PerRivizedAutomatic"},
                                             false);
    ASSERT_EQ(registration.registrationSequence().size(), 2u);
    auto* method = dynamic_cast<ASCRegistrationMethods::PerRivized<AutomaticRegistration>*>(
        registration.registrationSequence()[1].get());
    ASSERT_NE(method, nullptr);
    // Replacing the whole sequence ties the method to this registration, not to the fixture's
    // owner.
    EXPECT_EQ(method->registration.owner, &registration);

    // A change of the owner's parameter between runs changes the choice.
    registration.registrationType.setValue(AnatomicalStructureRegistration::RegistrationType(3));
    EXPECT_EQ(choice(method->registration, Keypoints | Meshes), points);
    registration.registrationType.setValue(AnatomicalStructureRegistration::Everything);
    EXPECT_EQ(choice(method->registration, Keypoints | Meshes), mesh);

    // Inserted one by one, the method keeps its own type.
    registration.insertIntoRegistrationSequence(0, "PerRivizedAutomatic", false);
    auto* inserted = dynamic_cast<ASCRegistrationMethods::PerRivized<AutomaticRegistration>*>(
        registration.registrationSequence()[0].get());
    ASSERT_NE(inserted, nullptr);
    // With no owner, registrationType() is Deformable, as in the first test, so later changes to
    // the registration's parameter do not reach this method.
    EXPECT_EQ(inserted->registration.owner, nullptr);
}
