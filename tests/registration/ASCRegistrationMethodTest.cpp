/*
 * Covers the factory that makes registration methods by identifier, the method that reports an
 * error, and the registration's interface. A creator is filed under the identifier that its
 * product reports, so registering has to make one object first; later calls of create run the
 * filed creator again. Factories are values that can be copied and changed apart, except for the
 * one shared by the whole process, which plugin.init fills and whose entries outlast a test.
 */
#include "registration/ASCRegistrationMethod.h"

#include "model/GenericASC.h"
#include "platform/core/ScopedLogCapture.h"
#include "plugin/RivizedPlugin.h"
#include "registration/ASCRegistration.h"
#include "registration/ReturnError.h"
#include "tests/deformation/CollectionDeformationTesting.h"
#include "tests/registration/FakeRegistrationMethods.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// A method that reports whatever identifier it was made with.
class Named : public ASCRegistrationMethod
{
public:
    // The generation plays no part in the identifier, so two creators can collide on the same
    // identifier while their products remain distinguishable.
    Named(std::string identifier, int generation)
        : m_identifier(std::move(identifier))
        , generation(generation)
    {
    }
    bool computeRegistration(AnatomicalStructureCollection&, AnatomicalStructureCollection&) override { return true; }
    std::string identifier() const override { return m_identifier; }
    std::string name() const override { return "Named " + m_identifier; }

    std::string m_identifier;
    int generation;
};

// Gives -1 for an unknown identifier. The cast throws for any other type, so this suits factories
// filled with Named alone.
int generationOf(const ASCRegistrationMethod::Factory& factory, const std::string& identifier)
{
    const std::unique_ptr<ASCRegistrationMethod> made = factory.create(identifier);
    return made ? dynamic_cast<Named&>(*made).generation : -1;
}
}    // namespace

TEST(ASCRegistrationMethodFactoryTest, InitFilesTheNineMethodsInByteOrderOfTheirIdentifiers)
{
    RivizedPlugin::RivizedPlugin plugin;
    ASSERT_EQ(plugin.init(), 0);
    // Byte order puts "ICP" before "ModifyBehavior", and "PerRivized..." before "PointCloudICP"
    // because 'e' precedes 'o'. The whole list is compared, so a tenth method in the process-wide
    // factory would fail here.
    const std::vector<std::string> expected = {
        "AlignStructuresByTranslation", "ExtractPointClouds",        "ICP",
        "ModifyBehavior",               "PerRivizedAutomatic",       "PerRivizedDeformableMesh",
        "PerRivizedPointsAndPlanes",    "PerRivizedRigidImages",     "PointCloudICP"};
    EXPECT_EQ(ASCRegistrationMethod::factory().identifiers(), expected);
    const std::unique_ptr<ASCRegistrationMethod> wrapper = ASCRegistrationMethod::factory().create("PerRivizedRigidImages");
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->name(), "Per-Rivized Rigid Images");
    EXPECT_EQ(ASCRegistrationMethod::factory().create("ModifyBehavior")->name(), "Modify behavior (per structure)");

    // Neither the empty identifier nor a wrapper's constructor text is an identifier.
    EXPECT_EQ(ASCRegistrationMethod::factory().create(""), nullptr);
    EXPECT_EQ(ASCRegistrationMethod::factory().create("Automatic"), nullptr);
    // Identifiers are case-sensitive: "icp" does not find "ICP".
    EXPECT_EQ(ASCRegistrationMethod::factory().create("icp"), nullptr);
}

TEST(ASCRegistrationMethodFactoryTest, ACopyKeepsTheCreatorsOfItsMomentBothWays)
{
    ASCRegistrationMethod::Factory original;
    // The arguments after the type are kept and passed to the constructor whenever the factory
    // makes this method.
    original.registerType<Named>(std::string("First"), 1);
    ASCRegistrationMethod::Factory copy = original;
    // Both sides are extended after the copy, since a shared table would show up in either
    // direction.
    original.registerType<Named>(std::string("Later"), 1);
    copy.registerType<Named>(std::string("OnlyInCopy"), 1);
    EXPECT_EQ(original.identifiers(), (std::vector<std::string>{"First", "Later"}));
    EXPECT_EQ(copy.identifiers(), (std::vector<std::string>{"First", "OnlyInCopy"}));
}

TEST(ASCRegistrationMethodFactoryTest, AReplacedCreatorKeepsItsIdentifierOnceAndMakesTheNewMethods)
{
    ASCRegistrationMethod::Factory factory;
    factory.registerType<Named>("Same", 1);
    factory.registerType<Named>("Other", 1);
    // Replaces the first creator for "Same": the list still has two entries, and create now yields
    // generation 2.
    factory.registerType<Named>("Same", 2);
    EXPECT_EQ(factory.identifiers(), (std::vector<std::string>{"Other", "Same"}));
    EXPECT_EQ(generationOf(factory, "Same"), 2);
    EXPECT_EQ(generationOf(factory, "Other"), 1);
}

TEST(ASCRegistrationMethodFactoryTest, ACreatorThatMakesNothingIsRefusedWithOneErrorAndAnEmptyOneThrows)
{
    ASCRegistrationMethod::Factory factory;
    factory.registerType<Named>("Kept", 1);
    {
        ScopedLogCapture log;
        // The creator can be called but returns null, so there is no identifier to file it under;
        // it is dropped with a logged error.
        factory.registerType([] { return std::unique_ptr<ASCRegistrationMethod>(); });
        EXPECT_EQ(log.messages(Log::Error).size(), 1u);
    }
    EXPECT_EQ(factory.identifiers(), std::vector<std::string>{"Kept"});
    // An empty std::function throws when called, which happens during registration itself and not
    // at a later create. The table stays as it was.
    EXPECT_THROW(factory.registerType(ASCRegistrationMethod::Factory::Creator()), std::bad_function_call);
    EXPECT_EQ(factory.identifiers(), std::vector<std::string>{"Kept"});
}

TEST(ASCRegistrationMethodFactoryTest, TheProcessWideFactoryIsOneAndKeepsWhatIsFiledInIt)
{
    ASCRegistrationMethod::Factory& factory = ASCRegistrationMethod::factory();
    EXPECT_EQ(&factory, &ASCRegistrationMethod::factory());
    // A copy taken before the new entry serves as the control: it must not know the identifier
    // that the shared factory learns next.
    const ASCRegistrationMethod::Factory before = factory;
    // Nothing removes this entry again, so it stays for later tests in the same process; the
    // comparison of the full list stands earlier in the file.
    factory.registerType<Named>("ZZFiledByATest", 1);
    EXPECT_EQ(before.create("ZZFiledByATest"), nullptr);
    EXPECT_NE(ASCRegistrationMethod::factory().create("ZZFiledByATest"), nullptr);
}

TEST(ReturnErrorTest, ReportsItsMessageFailsAndChangesNothing)
{
    auto fixed = collectionOf({"L1"});
    auto moving = std::make_unique<GenericASC>();
    // Keypoint "b" lies 10 along x from the offset, hence (11, 2, 3) in the check that nothing
    // moved.
    addWithKeypoints(*moving, "L1", spreadKeypoints(Eigen::Vector3d(1, 2, 3)));
    ASCRegistrationMethods::ReturnError method("something went wrong");
    EXPECT_EQ(method.identifier(), "ReturnError");
    EXPECT_EQ(method.name(), "Return an error");
    EXPECT_FALSE(method.rigid);
    EXPECT_EQ(method.progress, nullptr);

    ScopedLogCapture log;
    EXPECT_FALSE(method.computeRegistration(*fixed, *moving));
    const std::vector<Log::Message> messages = log.messages();
    // Asserted before messages[0] is read; the capture began after construction, so the message
    // comes from the run.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, Log::Error);
    EXPECT_EQ(messages[0].category, "");
    EXPECT_EQ(messages[0].text, "Error: something went wrong");
    EXPECT_EQ(keypointOf(*moving->anatomicalStructure(0), "b"), Eigen::Vector3d(11, 2, 3));

    const ASCRegistrationMethod::DeformationResult result = method.computeRegistrationAsDeformation(*fixed, *moving,
                                                                                                    *moving);
    // Asked for a deformation, the method answers InPlace with an identity, although its run
    // reports failure through the return value of computeRegistration.
    EXPECT_EQ(result.status, ASCRegistrationMethod::InPlace);
    EXPECT_TRUE(result.deformation.structureDeformations.empty());
    EXPECT_TRUE(result.deformation.linearPart.toMatrix().isIdentity());
    EXPECT_FALSE(result.deformation.linearPart.center.has_value());
}

TEST(ASCRegistrationInterfaceTest, ARegistrationCreatesNoNewCollections)
{
    auto fixed = collectionOf({"L1"});
    auto moving = collectionOf({"L1"});
    ASCRegistration registration(*fixed, *moving, nullptr, nullptr);
    // Called through the base interface, as a caller that does not know the concrete registration
    // would. Null means there is no new collection to take over, while the getters return the very
    // objects passed in.
    ASCRegistrationInterface& interface = registration;
    EXPECT_EQ(interface.takeNewMovingASC(), nullptr);
    EXPECT_EQ(interface.takeNewFixedASC(), nullptr);
    EXPECT_EQ(interface.fixedASC(), fixed.get());
    EXPECT_EQ(interface.movingASC(), moving.get());
}
