/*
 * Checks how a registration is set up before it runs: which data it accepts, which parameters it
 * offers and how its method sequence is built and edited. The sequence follows the
 * registrationMethod parameter until it is edited by hand, and edits can announce themselves
 * through registrationSequenceChanged. Identifiers are looked up in a copy of the method factory
 * taken at construction, so the plug-in must be initialised before a registration that needs its
 * methods. A failed lookup leaves a ReturnError placeholder in the sequence, which the tests
 * recognise by its identifier.
 */
#include "registration/ASCRegistration.h"

#include "platform/core/Properties.h"
#include "plugin/RivizedPlugin.h"
#include "registration/ReturnError.h"
#include "tests/plugin/PluginTestData.h"
#include "tests/registration/FakeRegistrationMethods.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// Wraps the raw pointer that createCompatible() writes, so the caller owns the new registration.
// The result is null if nothing was created, which the caller has to check.
std::unique_ptr<ASCRegistration> created(const DataList& data)
{
    Algorithm* out = nullptr;
    EXPECT_TRUE(ASCRegistration::createCompatible(data, &out));
    return std::unique_ptr<ASCRegistration>(dynamic_cast<ASCRegistration*>(out));
}
}    // namespace

TEST(ASCRegistrationTest, FixedAndMovingAreTheFirstTwoCollectionsAndImageSetsInListOrder)
{
    PluginTestData d;
    struct Case
    {
        const char* what;
        DataList data;
        GenericASC* fixed;
        GenericASC* moving;
        DataList fixedImage;
        DataList movingImage;
    };
    // The two kinds are counted separately, so their mixing in the list does not matter. In the
    // last case the collections are model, first, second and the images xray, ct: model and xray
    // become fixed, first and ct moving, and the third collection is ignored. A single image goes
    // to the fixed side.
    const Case cases[] = {
        {"two collections", {d.first.get(), d.second.get()}, d.first.get(), d.second.get(), {}, {}},
        {"reversed, with one image", {d.second.get(), d.ct.get(), d.first.get()}, d.second.get(), d.first.get(),
         {d.ct.get()}, {}},
        {"interleaved, with two images and a third collection",
         {d.xray.get(), d.model.get(), d.ct.get(), d.first.get(), d.second.get()}, d.model.get(), d.first.get(),
         {d.xray.get()}, {d.ct.get()}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<ASCRegistration> registration = created(c.data);
        ASSERT_NE(registration, nullptr);
        EXPECT_EQ(registration->fixedASC(), c.fixed);
        EXPECT_EQ(registration->movingASC(), c.moving);
        EXPECT_EQ(registration->fixedData().elements(), c.fixedImage.elements());
        EXPECT_EQ(registration->movingData().elements(), c.movingImage.elements());
    }
}

TEST(ASCRegistrationTest, UnsuitableDataLeaveTheOutputUntouched)
{
    PluginTestData d;
    ASCRegistration existing(*d.first, *d.second, nullptr, nullptr);
    // The pointer starts at a live object, so that a rejected call which wrote to it, even null,
    // would be noticed.
    Algorithm* out = &existing;
    // Two suitable collections are not enough: one further item that does not fit rejects the
    // whole list.
    EXPECT_FALSE(ASCRegistration::createCompatible({d.first.get(), d.second.get(), &d.other}, &out));
    EXPECT_FALSE(ASCRegistration::createCompatible({d.first.get(), &d.set}, &out));
    EXPECT_EQ(out, &existing);
}

namespace
{
// A missing attribute reads as an empty string, so comparing with "" also covers an attribute that
// was not set.
std::string attributeOf(const ParameterBase& parameter, const std::string& name)
{
    const auto found = parameter.attributes().find(name);
    return found == parameter.attributes().end() ? std::string() : found->second;
}

// Gives the identifiers in the order in which the methods would run.
std::vector<std::string> sequenceOf(const ASCRegistration& registration)
{
    std::vector<std::string> identifiers;
    for (const auto& method : registration.registrationSequence())
        identifiers.push_back(method->identifier());
    return identifiers;
}

struct SequenceFixture : ::testing::Test
{
    // Connected after the members are built, so the sequence made by the registration's own
    // constructor is not counted and changes starts from 0.
    SequenceFixture() { registration.registrationSequenceChanged.connect([this] { ++changes; }); }

    RivizedPlugin::RivizedPlugin plugin;
    // The methods are filed before the registration copies the factory.
    const int initialised = plugin.init();
    PluginTestData d;
    ASCRegistration registration{*d.first, *d.second, nullptr, nullptr};
    int changes = 0;
};
}    // namespace

TEST(ASCRegistrationParametersTest, TenParametersInOrderWithTheirDefaultsAndAttributes)
{
    PluginTestData d;
    ASCRegistration registration(*d.first, *d.second, nullptr, nullptr);
    Properties tree;
    registration.configuration(&tree);
    std::vector<std::string> names;
    for (const ParameterBase* parameter : registration.parameters())
        names.push_back(parameter->name());
    EXPECT_EQ(names, (std::vector<std::string>{"registrationType", "registrationMethod", "registrationMode",
                                               "createMissingObjects", "createMissingAnatomicalStructures",
                                               "clearTemporaryObjects", "globalUnitScaling", "rigid",
                                               "deformationFieldResolution", "imageDeformationBlending"}));
    // The start values differ from the expected defaults, so a read that left its variable alone
    // could not pass; method starts at -1 because its default is 0.
    int type = 0, method = -1, mode = 0;
    ASSERT_TRUE(tree.param("registrationType", type));
    ASSERT_TRUE(tree.param("registrationMethod", method));
    ASSERT_TRUE(tree.param("registrationMode", mode));
    EXPECT_EQ(type, 7);
    EXPECT_EQ(method, 0);
    EXPECT_EQ(mode, 1);
    double resolution = 0;
    ASSERT_TRUE(tree.param("deformationFieldResolution", resolution));
    EXPECT_EQ(resolution, 4.0);
    EXPECT_EQ(attributeOf(registration.registrationMode, "values"), "MoveMoving, CreateCopy, RawResult");
    EXPECT_EQ(attributeOf(registration.registrationMethod, "values"),
              "Automatic, Points + Planes, Deformable Mesh, Rigid Images, Points Rigid Scaling, None, Sequence");
    // The position of a label is its numeric value and the sum of its parts: Global Linear 1,
    // Local Linear 2, Deformable 4. Position 5 is thus Global Linear + Deformable, and the default
    // 7 is Everything. Reordering the labels would break this.
    EXPECT_EQ(attributeOf(registration.registrationType, "values"),
              "None, Global Linear, Local Linear, Global Linear + Local Linear, Deformable, Global Linear + "
              "Deformable, Local Linear + Deformable, Everything");
    EXPECT_EQ(attributeOf(registration.createMissingObjects, "tooltip"),
              "Create missing objects in moving structures (meshes, pointclouds, ...) present in the fixed structure.");
    // Without a moving image set, the image parameters are hidden.
    EXPECT_EQ(attributeOf(registration.deformationFieldResolution, "hidden"), "true");
    EXPECT_EQ(attributeOf(registration.imageDeformationBlending, "hidden"), "true");
    EXPECT_EQ(attributeOf(registration.imageDeformationBlending, "collapsible"), "true");

    // This parameter is a group with a subtree of its own, so its values are not found on the top
    // level of the tree.
    const Properties* blending = tree.subProperties("imageDeformationBlending");
    ASSERT_NE(blending, nullptr);
    bool perform = false;
    double margin = 0, background = 0, power = 0;
    ASSERT_TRUE(blending->param("performBlending", perform) && blending->param("weightMargin", margin) &&
                blending->param("bgDistance", background) && blending->param("power", power));
    EXPECT_TRUE(perform);
    EXPECT_EQ(Eigen::Vector3d(margin, background, power), Eigen::Vector3d(2.0, 20.0, 3.0));
}

TEST(ASCRegistrationParametersTest, AMovingImageSetShowsTheImageParameters)
{
    PluginTestData d;
    ASCRegistration withImages(*d.first, *d.second, d.xray.get(), d.ct.get());
    EXPECT_EQ(attributeOf(withImages.deformationFieldResolution, "hidden"), "");
    EXPECT_EQ(attributeOf(withImages.imageDeformationBlending, "hidden"), "");
    // The moving image set alone decides: with just a fixed one, the parameters remain hidden.
    ASCRegistration fixedImageOnly(*d.first, *d.second, d.xray.get(), nullptr);
    EXPECT_EQ(attributeOf(fixedImageOnly.deformationFieldResolution, "hidden"), "true");
}

TEST_F(SequenceFixture, TheMethodChoiceRebuildsTheSequence)
{
    EXPECT_EQ(sequenceOf(registration), (std::vector<std::string>{"AlignStructuresByTranslation", "PerRivizedAutomatic"}));
    // Points Rigid Scaling builds the same two methods as Points + Planes, so the identifiers do
    // not tell these choices apart. Automatic comes last on purpose, because the check after the
    // loop starts from its sequence.
    const struct
    {
        ASCRegistration::RegistrationMethod choice;
        std::vector<std::string> sequence;
    } cases[] = {
        {ASCRegistration::PointsAndPlanes, {"AlignStructuresByTranslation", "PerRivizedPointsAndPlanes"}},
        {ASCRegistration::DeformableMesh, {"AlignStructuresByTranslation", "PerRivizedDeformableMesh"}},
        {ASCRegistration::RigidImages, {"AlignStructuresByTranslation", "PerRivizedRigidImages"}},
        {ASCRegistration::PointsRigidScaling, {"AlignStructuresByTranslation", "PerRivizedPointsAndPlanes"}},
        {ASCRegistration::NoMethod, {}},
        {ASCRegistration::Automatic, {"AlignStructuresByTranslation", "PerRivizedAutomatic"}},
    };
    for (const auto& c : cases)
    {
        const int before = changes;
        registration.registrationMethod.setValue(c.choice);
        EXPECT_EQ(sequenceOf(registration), c.sequence) << c.choice;
        // One announcement for a whole rebuild, not one per method, and also when the new sequence
        // is empty.
        EXPECT_EQ(changes, before + 1) << c.choice;
    }
    // Sequence keeps whatever the user edited.
    registration.removeFromRegistrationSequence(0, true);
    registration.registrationMethod.setValue(ASCRegistration::Sequence);
    EXPECT_EQ(sequenceOf(registration), std::vector<std::string>{"PerRivizedAutomatic"});
}

TEST(ASCRegistrationSequenceTest, UnknownIdentifiersBecomePlaceholders)
{
    PluginTestData d;
    ASCRegistration registration(*d.first, *d.second, nullptr, nullptr);
    registration.replaceRegistrationSequence(std::vector<std::string>{"NoSuchMethod"}, false);
    EXPECT_EQ(sequenceOf(registration), std::vector<std::string>{"ReturnError"});
    // The cast to a reference throws if the entry is of another type, so a wrong placeholder
    // cannot pass unnoticed.
    EXPECT_EQ(dynamic_cast<const ASCRegistrationMethods::ReturnError&>(*registration.registrationSequence()[0]).message,
              "nullptr passed as registration method");
}

TEST(ASCRegistrationSequenceTest, PointsRigidScalingMadeBeforeTheMethodsAreFiledGetsPlaceholders)
{
    // A registration made before the plug-in filed its methods: CTest runs this suite in a
    // process of its own (OWN_PROCESS in this folder's CMakeLists.txt).
    if (!ASCRegistrationMethod::factory().identifiers().empty())
        GTEST_SKIP() << "this process has filed registration methods already";
    PluginTestData d;
    ASCRegistration registration(*d.first, *d.second, nullptr, nullptr);
    // Even the default sequence is looked up by identifier, so with an empty factory both of its
    // entries are placeholders. Changing the choice repeats the lookup and must cope with them as
    // well.
    EXPECT_EQ(sequenceOf(registration), (std::vector<std::string>{"ReturnError", "ReturnError"}));
    registration.registrationMethod.setValue(ASCRegistration::PointsRigidScaling);
    EXPECT_EQ(sequenceOf(registration), (std::vector<std::string>{"ReturnError", "ReturnError"}));
}

TEST_F(SequenceFixture, InsertionIndexRulesAndThePlaceholderForNull)
{
    // Starts from an empty sequence without an announcement, so that the indices and the count
    // below begin at 0.
    registration.replaceRegistrationSequence(std::vector<std::string>{}, false);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(registration.insertIntoRegistrationSequence(0, "ICP", true));
    // An index equal to the current length appends. The next call inserts at 0 and shifts the
    // other two back, but its last argument is false, so the count stays at 2.
    EXPECT_TRUE(registration.insertIntoRegistrationSequence(1, "ModifyBehavior", true));
    EXPECT_TRUE(registration.insertIntoRegistrationSequence(0, "ExtractPointClouds", false));
    EXPECT_EQ(changes, 2);
    // With three entries, 0 to 3 are valid. An index outside that range inserts nothing and
    // announces nothing.
    EXPECT_FALSE(registration.insertIntoRegistrationSequence(-1, "ICP", true));
    EXPECT_FALSE(registration.insertIntoRegistrationSequence(4, "ICP", true));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(sequenceOf(registration), (std::vector<std::string>{"ExtractPointClouds", "ICP", "ModifyBehavior"}));

    // Here false has another meaning than above: the index is valid, but there is no method, so a
    // placeholder takes the place and the change is announced. A caller cannot conclude from false
    // that the sequence is unchanged.
    EXPECT_FALSE(registration.insertIntoRegistrationSequence(3, std::unique_ptr<ASCRegistrationMethod>(), true));
    EXPECT_FALSE(registration.insertIntoRegistrationSequence(0, "NotAMethod", true));
    EXPECT_EQ(sequenceOf(registration),
              (std::vector<std::string>{"ReturnError", "ExtractPointClouds", "ICP", "ModifyBehavior", "ReturnError"}));
    EXPECT_EQ(changes, 4);
}

TEST_F(SequenceFixture, RemovalOutsideTheSequenceChangesAndAnnouncesNothing)
{
    // The default sequence has two entries, so 2 is the first index past its end. Both calls are
    // ignored, although they ask for an announcement.
    registration.removeFromRegistrationSequence(2, true);
    registration.removeFromRegistrationSequence(-1, true);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(registration.registrationSequence().size(), 2u);
    // A valid removal with false as last argument changes the sequence without announcing it, so
    // the next removal brings the count to 1 and not to 2.
    registration.removeFromRegistrationSequence(0, false);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(sequenceOf(registration), std::vector<std::string>{"PerRivizedAutomatic"});
    registration.removeFromRegistrationSequence(0, true);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(registration.registrationSequence().empty());
}

TEST_F(SequenceFixture, MethodPropertiesConfigureTheLastMethodOnly)
{
    // A method with one parameter, to see which one is configured.
    struct WithWeight : ASCRegistrationMethod
    {
        bool computeRegistration(AnatomicalStructureCollection&, AnatomicalStructureCollection&) override
        {
            return true;
        }
        std::string identifier() const override { return "WithWeight"; }
        std::string name() const override { return "With weight"; }
        // Passing this registers the parameter with the method, so it can be configured by its
        // name "weight".
        Parameter<int> weight{"weight", 1, this};
    };
    ASCRegistration::MethodList methods;
    methods.push_back(std::make_unique<WithWeight>());
    methods.push_back(std::make_unique<WithWeight>());
    // Taken before the list is moved away. Moving the vector hands over the pointers it holds, so
    // the two objects keep their addresses and can be read later.
    auto* first = static_cast<WithWeight*>(methods[0].get());
    auto* last = static_cast<WithWeight*>(methods[1].get());
    registration.replaceRegistrationSequence(std::move(methods), true);
    EXPECT_EQ(changes, 1);
    Properties properties;
    properties.setParam("weight", 5);
    registration.configureRegistrationMethodProperties(properties);
    EXPECT_EQ(first->weight.value(), 1);
    EXPECT_EQ(last->weight.value(), 5);

    // With an empty sequence there is no last method, and configuring must then do nothing.
    registration.replaceRegistrationSequence(ASCRegistration::MethodList{}, false);
    registration.configureRegistrationMethodProperties(properties);
    EXPECT_TRUE(registration.registrationSequence().empty());
}

TEST(ASCRegistrationSequenceTest, ARegistrationSeesOnlyTheMethodsFiledBeforeItWasMade)
{
    PluginTestData d;
    ASCRegistration earlier(*d.first, *d.second, nullptr, nullptr);
    // Files the type in the process-wide factory, where it stays for later tests. The earlier
    // registration holds a copy made before this line and does not see it, so its insertion
    // returns false; the later one finds the method.
    ASCRegistrationMethod::factory().registerType<TranslateInPlace>();
    ASCRegistration later(*d.first, *d.second, nullptr, nullptr);
    EXPECT_FALSE(earlier.insertIntoRegistrationSequence(0, "TranslateInPlace", false));
    EXPECT_TRUE(later.insertIntoRegistrationSequence(0, "TranslateInPlace", false));
}
