// The refinement object: its nine parameters as a configuration shows them and reads them back,
// its registration type, and what it needs in the structures before it can register.
#include "registration/refine/ASImageBasedRefine.h"

#include "model/GenericAnatomicalStructure.h"
#include "platform/core/Properties.h"
#include "platform/image/SharedImageSet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Revududu;
using Attributes = std::vector<PropertiesDetail::Attribute>;

TEST(ASImageBasedRefine, ConfigurationShowsTheNineParametersInOrder)
{
    // The image sets stay empty because the test reads only parameters. They are declared before
    // the refinement and so outlive it.
    SharedImageSet fixedImages, movingImages;
    const ASImageBasedRefine refine(fixedImages, movingImages);
    std::vector<std::string> names;
    for (const ParameterBase* parameter : refine.parameters())
        names.push_back(parameter->name());
    // Whole vectors are compared, so a parameter that is added, dropped, renamed or moved fails
    // here, not only one with a wrong name.
    EXPECT_EQ(names, (std::vector<std::string>{"similarityMeasure", "cropResolution", "cropMargin", "weightMargin",
                                               "weightDecay", "fixedMaskThreshold", "numResolutionLevels", "alpha",
                                               "useDistanceVolumesAsTargetChannel"}));

    Properties tree;
    refine.configuration(&tree);
    // Starts at -1, so a read that reports success without writing cannot pass for the expected 0.
    int measure = -1;
    ASSERT_TRUE(tree.param("similarityMeasure", measure));
    EXPECT_EQ(measure, 0);
    EXPECT_EQ(tree.paramType("similarityMeasure"), PropertiesDetail::Enumeration);
    // The names are compared as one string, so their order counts as much as their spelling.
    EXPECT_EQ(tree.paramAttributes("similarityMeasure"),
              (Attributes{{"values", "DISA,LNCC,NONE,LC2,NCC,DISA_DEMONS,DEMONS"}}));
    // Defaults of the plain numbers. Attribute lists are compared exactly: the two crop lengths
    // must carry the unit suffix, and the other three must have no attributes.
    const struct
    {
        const char* name;
        double value;
        Attributes attributes;
    } numbers[] = {{"cropResolution", 1.0, {{"suffix", " mm"}}}, {"cropMargin", 10.0, {{"suffix", " mm"}}},
                   {"weightMargin", 2.0, {}},                    {"weightDecay", 2.0, {}},
                   {"fixedMaskThreshold", 10.0, {}}};
    for (const auto& number : numbers)
    {
        SCOPED_TRACE(number.name);
        // Zero is no default in the table, so a value left untouched fails the comparison below.
        double value = 0.0;
        ASSERT_TRUE(tree.param(number.name, value));
        EXPECT_EQ(value, number.value);
        EXPECT_EQ(tree.paramAttributes(number.name), number.attributes);
        EXPECT_EQ(tree.paramType(number.name), PropertiesDetail::NoType);
    }
    bool flag = false;
    ASSERT_TRUE(tree.param("useDistanceVolumesAsTargetChannel", flag));
    EXPECT_TRUE(flag);

    // The optionals hold no value until set: they read back empty and as no number.
    std::optional<int> levels = 7;
    // Both optionals start with a value, so the reads must actively clear them; starting empty,
    // they would pass even if nothing was written.
    std::optional<double> alpha = 0.5;
    int levelsAsInt = -1;
    EXPECT_TRUE(tree.param("numResolutionLevels", levels));
    EXPECT_TRUE(tree.param("alpha", alpha));
    EXPECT_FALSE(levels);
    EXPECT_FALSE(alpha);
    EXPECT_FALSE(tree.param("numResolutionLevels", levelsAsInt));

    EXPECT_EQ(refine.registrationType(), AnatomicalStructureRegistration::Deformable);
    // Pins the number as well as the enumerator, so renumbering the enumeration fails here even
    // where the names still match.
    EXPECT_EQ(int(refine.registrationType()), 4);
}

TEST(ASImageBasedRefine, ConfigureReadsTheParametersBack)
{
    SharedImageSet fixedImages, movingImages;
    ASImageBasedRefine source(fixedImages, movingImages);
    // The values are chosen away from the defaults: a margin of 6.5 against 10, the flag false
    // against true, and both optionals set where they are empty by default. A target that ignored
    // the tree would therefore fail.
    source.similarityMeasure.setValue(ASImageBasedRefine::DISA_DEMONS);
    source.numResolutionLevels.setValue(3);
    source.alpha.setValue(0.25);
    source.cropMargin.setValue(6.5);
    source.useDistanceVolumesAsTargetChannel.setValue(false);
    Properties tree;
    source.configuration(&tree);

    // A fresh object over the same image sets: only the tree can carry the settings across.
    ASImageBasedRefine target(fixedImages, movingImages);
    target.configure(&tree);
    EXPECT_EQ(target.similarityMeasure.value(), ASImageBasedRefine::DISA_DEMONS);
    EXPECT_EQ(target.numResolutionLevels.value(), 3);
    EXPECT_EQ(target.alpha.value(), 0.25);
    EXPECT_EQ(target.cropMargin.value(), 6.5);
    EXPECT_FALSE(target.useDistanceVolumesAsTargetChannel.value());
    int levels = 0;
    // Counterpart of the empty case in the test above: once the optional holds 3, it also reads as
    // a plain int.
    EXPECT_TRUE(tree.param("numResolutionLevels", levels));
    EXPECT_EQ(levels, 3);
}

TEST(ASImageBasedRefine, CanRegisterWithBothCropsAndForDisaBothDescriptors)
{
    SharedImageSet fixedImages, movingImages;
    ASImageBasedRefine refine(fixedImages, movingImages);
    // The entries are image sets without images, so the expected answers depend on which keys are
    // present, not on what is stored under them.
    const auto withEntries = [](std::vector<std::string> keys) {
        auto structure = std::make_unique<GenericAnatomicalStructure>();
        for (const std::string& key : keys)
            structure->images().set(key, std::make_unique<SharedImageSet>());
        return structure;
    };
    const std::string crop = ASImageBasedRefine::cropKey, descriptor = ASImageBasedRefine::descriptorKey;
    EXPECT_EQ(crop, "Registration::Revududu.Crop");
    EXPECT_EQ(descriptor, "Registration::Revududu.RegistrationDescriptor");
    // LNCC needs the crop on both sides, and DISA needs the descriptor on both sides as well. In
    // the third row the moving side has everything, but the fixed side has no crop, so both modes
    // refuse; with both crops and a single descriptor only LNCC accepts.
    const struct
    {
        std::vector<std::string> fixed, moving;
        bool disa, lncc;
    } cases[] = {
        {{}, {}, false, false},
        {{crop}, {}, false, false},
        {{}, {crop, descriptor}, false, false},
        {{crop}, {crop}, false, true},
        {{crop}, {crop, descriptor}, false, true},
        {{crop, descriptor}, {crop}, false, true},
        {{crop, descriptor}, {crop, descriptor}, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.fixed) + " / " + testing::PrintToString(c.moving));
        const auto fixed = withEntries(c.fixed), moving = withEntries(c.moving);
        refine.similarityMeasure.setValue(ASImageBasedRefine::DISA);
        // Both modes are asked of one object, so the answer must follow the measure set at the
        // time of the call, not one remembered from an earlier row.
        EXPECT_EQ(refine.canRegister(*fixed, *moving, false, nullptr), c.disa);
        refine.similarityMeasure.setValue(ASImageBasedRefine::LNCC);
        EXPECT_EQ(refine.canRegister(*fixed, *moving, true, nullptr), c.lncc);
    }
}
