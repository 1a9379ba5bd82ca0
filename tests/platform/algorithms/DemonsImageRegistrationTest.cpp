/*
 * Registers small synthetic images whose second copy is displaced by a known vector, and compares
 * the dense displacement field that comes out with that vector. Tests build two image sets, hand
 * raw pointers to the registration, set its parameters, call compute() and then read status() and
 * deformation(). The field is also attached to the last image of the second set, index -1, so a
 * field attached there beforehand acts as output target and, on request, as start value. Two
 * parameterised suites share one test body each: one varies the settings that must succeed, the
 * other breaks a valid setup in one way and expects an error with nothing changed.
 */
#include "platform/algorithms/DemonsImageRegistration.h"

#include "platform/core/HostJournal.h"
#include "platform/core/Properties.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TestProgress.h"
#include "platform/image/GlDenseDeformation.h"
#include "tests/platform/algorithms/SampledTestImages.h"

#include <gtest/gtest.h>

#include <random>

namespace Revududu
{
namespace
{
using Testing::blob;
using Testing::gridOf;
using Testing::sampledImage;
using Testing::setOf;

// The vector is about 3.08 mm long (square root of 9.5), so a field left at zero misses every
// limit of 1.0 used below. The three components differ in size and sign, which exposes swapped
// axes or a reversed direction.
const Eigen::Vector3d shift(2.5, -1.5, 1.0);
const Eigen::Vector3d centre(1.0, -0.5, 0.5);

// transformPoint returns the moved position in world coordinates, so subtracting the point leaves
// the displacement in mm. Going through it tests the field as callers see it, not the raw voxel
// values.
Eigen::Vector3d displacement(const GlDenseDeformation& field, const Eigen::Vector3d& p)
{
    return field.transformPoint(p) - p;
}

/// The largest distance of the field from `expected` at the blob's centre and 2 mm around it.
double largestError(const GlDenseDeformation& field, const Eigen::Vector3d& expected)
{
    // Norms are not negative, so 0.0 is a valid start for the maximum. The maximum is taken
    // instead of a mean so that one bad probe is enough to fail.
    double largest = 0.0;
    // The seven probes stay close to the blob, where the images have structure to drive the field;
    // far from it there is nothing to match.
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(2, 0, 0), Eigen::Vector3d(-2, 0, 0),
                                          Eigen::Vector3d(0, 2, 0), Eigen::Vector3d(0, -2, 0), Eigen::Vector3d(0, 0, 2),
                                          Eigen::Vector3d(0, 0, -2)})
        largest = std::max(largest, (displacement(field, centre + offset) - expected).norm());
    return largest;
}

/// A blob in the first set, the same blob moved by `shift` in the second, on 32³ grids of 1 mm.
struct ShiftedBlob
{
    // Each instance builds its own images, so a test can attach fields or damage a set without
    // affecting another. The sets are owned here and passed on as raw pointers, so this object
    // must outlive the registration.
    std::unique_ptr<SharedImageSet> first = setOf({sampledImage(gridOf({32, 32, 32}, 1.0), {blob(centre, 4.0)})});
    // The field maps points of the first image to points of the second, so the expected
    // displacement is plus `shift`: the centre (1, -0.5, 0.5) must land on (3.5, -2, 1.5).
    std::unique_ptr<SharedImageSet> second = setOf({sampledImage(gridOf({32, 32, 32}, 1.0), {blob(centre + shift, 4.0)})});
};

struct Case
{
    // Becomes the last part of the generated test name, so it must be unique within the suite and
    // made of characters that GoogleTest accepts in names.
    const char* name;
    std::function<void(DemonsImageRegistration&)> configure;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class DemonsRecovery : public testing::TestWithParam<Case>
{
};

TEST_P(DemonsRecovery, AShiftedBlobIsRecoveredWithinOneVoxel)
{
    ShiftedBlob images;
    // The third argument asks for a start from the attached field. None is attached here, so the
    // run has to work without one and attach its own result.
    DemonsImageRegistration demons(images.first.get(), images.second.get(), true);
    GetParam().configure(demons);
    demons.compute();
    // These two checks are ASSERTs because the lines after them dereference the result.
    ASSERT_EQ(demons.status(), Algorithm::Success);
    ASSERT_NE(demons.deformation(), nullptr);
    // Comparing addresses shows that the attached field is the very object the registration
    // reports, not a copy of it.
    EXPECT_EQ(images.second->get(-1)->deformation().get(), demons.deformation());
    // The voxels are 1 mm wide, so 1.0 mm is the one voxel of the test's name.
    EXPECT_LT(largestError(*demons.deformation(), shift), 1.0);
}

// Apart from the level pair at the end, each case changes one setting and leaves the rest at their
// defaults, so a failing name points at the setting responsible. The limit is the same for all of
// them.
INSTANTIATE_TEST_SUITE_P(
    Settings, DemonsRecovery,
    testing::Values(
        Case{"Defaults", [](DemonsImageRegistration&) {}},
        Case{"FirstImageGradient", [](DemonsImageRegistration& d) { d.forceMode.setValue(DemonsForce::FirstGradient); }},
        Case{"SecondImageGradient", [](DemonsImageRegistration& d) { d.forceMode.setValue(DemonsForce::SecondGradient); }},
        Case{"Diffeomorphic", [](DemonsImageRegistration& d) { d.diffeomorphicUpdate.setValue(true); }},
        Case{"SmoothFieldOnly",
             [](DemonsImageRegistration& d) {
                 d.regularisation.setValue(DemonsImageRegistration::Regularisation::SmoothField);
             }},
        Case{"CoarseLevelsOnly",
             [](DemonsImageRegistration& d) {
                 // minLevel must fit the number of levels: 3 with 2 is accepted here, while 1 with
                 // 2 is one of the failure cases below. The coarse result still has to meet the
                 // limit of one full-resolution voxel.
                 d.numLevels.setValue(3);
                 d.minLevel.setValue(2);
             }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DemonsImageRegistration, TheFieldLivesOnTheGridOfTheAttachedDeformationWhateverTheImagePoses)
{
    // First and second images on rotated grids of other spacings; the field, attached
    // beforehand, on a third grid five voxels wider on every side.
    const Eigen::Matrix4d firstPose = Testing::pose({1, 2, 3}, 0.4, {0.5, 0, -1});
    const Eigen::Matrix4d secondPose = Testing::pose({3, -1, 1}, -0.3, {0, 1, 0});
    // The blobs are functions of world position, so pose and spacing change where they are sampled
    // but not where they lie. The expected field therefore stays `shift`. The grids span about the
    // same width as the 32 mm ones: 26 × 1.2 = 31.2 mm and 34 × 0.9 = 30.6 mm.
    auto first = setOf({sampledImage(gridOf({26, 26, 26}, 1.2, firstPose), {blob(centre, 4.0)})});
    auto second = setOf({sampledImage(gridOf({34, 34, 34}, 0.9, secondPose), {blob(centre + shift, 4.0)})});
    // Three channels, one for each component of the displacement.
    ImageDescriptor fieldLayout(PixelType::Float, {40, 40, 40}, 3);
    fieldLayout.setSpacing(Eigen::Vector3d::Constant(1.0), true);
    auto attached = std::make_shared<GlDenseDeformation>(ImageDescriptorWorld(fieldLayout, Eigen::Matrix4d::Identity()));
    // Must happen before compute(), which looks for an existing field on this image.
    second->get(-1)->setDeformation(attached);

    DemonsImageRegistration demons(first.get(), second.get(), true);
    demons.compute();
    ASSERT_EQ(demons.status(), Algorithm::Success);
    // The same address and unchanged dimensions show that the result was written into the caller's
    // field, which was neither replaced nor resized to fit an image.
    EXPECT_EQ(demons.deformation(), attached.get());
    EXPECT_EQ(attached->displacementField().descriptor().dimensions(), Eigen::Vector3i(40, 40, 40));
    EXPECT_LT(largestError(*attached, shift), 1.0);
}

TEST(DemonsImageRegistration, EachImagePairCountsByItsWeight)
{
    // Two pairs of different blobs moved apart by different shifts: the field follows the pair
    // weighted 1.
    const Eigen::Vector3d otherShift(-2.0, 2.0, -1.5);
    auto first = setOf({sampledImage(gridOf({32, 32, 32}, 1.0), {blob(centre, 4.0)}),
                        sampledImage(gridOf({32, 32, 32}, 1.0), {blob(centre, 5.0, 60.0)})});
    for (const auto& [weights, expected] :
         {std::pair{std::vector<double>{1.0, 0.0}, shift}, std::pair{std::vector<double>{0.0, 1.0}, otherShift}})
    {
        // Built anew in each round because compute() attaches its field to this set, and the
        // registration is told to start from an attached field. Reusing the set would let the
        // first round's result leak into the second.
        auto second = setOf({sampledImage(gridOf({32, 32, 32}, 1.0), {blob(centre + shift, 4.0)}),
                             sampledImage(gridOf({32, 32, 32}, 1.0), {blob(centre + otherShift, 5.0, 60.0)})});
        DemonsImageRegistration demons(first.get(), second.get(), true);
        // One weight for each image pair, in set order. Zero is allowed and mutes the pair; a
        // negative weight or another count makes the run fail.
        demons.imageWeights.setValue(weights);
        demons.compute();
        ASSERT_EQ(demons.status(), Algorithm::Success);
        EXPECT_LT(largestError(*demons.deformation(), expected), 1.0) << weights[0];
    }
}

TEST(DemonsImageRegistration, ChannelsOfOnePairAllPull)
{
    // One pair of two-channel images whose channels both move by the shift.
    auto first = setOf({sampledImage(gridOf({32, 32, 32}, 1.0), {blob(centre, 4.0), blob(centre, 6.0, 30.0)})});
    auto second = setOf(
        {sampledImage(gridOf({32, 32, 32}, 1.0), {blob(centre + shift, 4.0), blob(centre + shift, 6.0, 30.0)})});
    DemonsImageRegistration demons(first.get(), second.get(), false);
    demons.compute();
    ASSERT_EQ(demons.status(), Algorithm::Success);
    EXPECT_LT(largestError(*demons.deformation(), shift), 1.0);
}

TEST(DemonsImageRegistration, StandardisedIntensitiesMatchImagesOfAnotherScaleAndOffset)
{
    ShiftedBlob images;
    // Replaced before the registration is built, since that takes the raw pointer and would
    // otherwise refer to a destroyed set.
    images.second = setOf({sampledImage(gridOf({32, 32, 32}, 1.0), {[](const Eigen::Vector3d& p) {
                                            // Even when perfectly aligned these intensities differ
                                            // from the first image's. If v has mean m and
                                            // deviation s, 50 + 3v has mean 50 + 3m and deviation
                                            // 3s, so subtracting the mean and dividing by the
                                            // deviation gives (v - m) / s for both.
                                            return 50.0 + 3.0 * blob(centre + shift, 4.0)(p);
                                        }})});
    DemonsImageRegistration demons(images.first.get(), images.second.get(), true);
    demons.intensityNormalisation.setValue(DemonsImageRegistration::IntensityNormalisation::Standardise);
    demons.compute();
    ASSERT_EQ(demons.status(), Algorithm::Success);
    EXPECT_LT(largestError(*demons.deformation(), shift), 1.0);
}

TEST(DemonsImageRegistration, OneIterationMovesNoVoxelFurtherThanHalfAVoxelOverAlpha)
{
    // A fixed seed, so that repeated runs see the same noise. The generator is captured by
    // reference below, so successive calls of randomImage continue the sequence and give different
    // images.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> noise(0.0, 100.0);
    auto randomImage = [&] {
        std::vector<float> values(20 * 20 * 20);
        for (float& v : values)
            v = float(noise(random));
        // The zero function serves to obtain an image with the right grid and float memory; its
        // values are overwritten on the next line.
        auto image = sampledImage(gridOf({20, 20, 20}, 1.0), {[](const Eigen::Vector3d&) { return 0.0; }});
        std::copy(values.begin(), values.end(), dynamic_cast<TypedImage<float>*>(image->mem())->pointer());
        return image;
    };
    auto first = setOf({randomImage()});
    for (double alpha : {0.5, 1.0, 2.0})
    {
        auto second = setOf({randomImage()});
        DemonsImageRegistration demons(first.get(), second.get(), false);
        // One level, one iteration, no smoothing and a free border leave the bare update of a
        // single step in the field. Smoothing would average neighbouring vectors and a held border
        // would zero some of them, so the bound could not be measured tightly.
        demons.numLevels.setValue(1);
        demons.iterationsPerLevel.setValue(1);
        demons.regularisation.setValue(DemonsImageRegistration::Regularisation::None);
        demons.borderRule.setValue(DemonsImageRegistration::BorderRule::Free);
        demons.alpha.setValue(alpha);
        demons.compute();
        ASSERT_EQ(demons.status(), Algorithm::Success);
        const auto* u = dynamic_cast<const TypedImage<float>*>(demons.deformation()->displacementField().mem());
        double largest = 0.0;
        // The components are interleaved as x, y, z per voxel, hence the step of three.
        for (std::size_t i = 0; i < u->size(); i += 3)
            largest = std::max(largest, Eigen::Vector3d(u->pointer()[i], u->pointer()[i + 1], u->pointer()[i + 2]).norm());
        // With 1 mm voxels the bound reads in mm as well: 1.0 for alpha 0.5, 0.5 for 1.0 and 0.25
        // for 2.0. The small addition allows for float rounding, and the lower limit after it
        // keeps a field of zeros from passing.
        EXPECT_LE(largest, 1.0 / (2.0 * alpha) + 1e-5) << alpha;
        // Random images drive some voxel close to the bound.
        EXPECT_GT(largest, 0.8 / (2.0 * alpha)) << alpha;
    }
}

TEST(DemonsImageRegistration, NoWeightWhereTheImagesDifferLeavesTheStartFieldExactlyAsItWas)
{
    // A zero weight image over the whole grid, and a weight image of ones that lies off the
    // grid (the weight is 0 outside it).
    const std::vector<std::shared_ptr<SharedImage>> weightImages = {
        sampledImage(gridOf({32, 32, 32}, 1.0), {[](const Eigen::Vector3d&) { return 0.0; }}),
        sampledImage(gridOf({8, 8, 8}, 1.0, Testing::pose({0, 0, 1}, 0.0, {200, 0, 0})),
                     {[](const Eigen::Vector3d&) { return 1.0; }})};
    for (const auto& weightImage : weightImages)
    {
        ShiftedBlob images;
        ImageDescriptor layout(PixelType::Float, {32, 32, 32}, 3);
        auto attached = std::make_shared<GlDenseDeformation>(ImageDescriptorWorld(layout, Eigen::Matrix4d::Identity()));
        auto* values = dynamic_cast<TypedImage<float>*>(attached->displacementField().mem());
        // A pattern that varies from value to value, so that smoothing or resampling would show. A
        // constant field could pass through either unchanged.
        for (std::size_t i = 0; i < values->size(); ++i)
            values->pointer()[i] = float(std::sin(0.1 * double(i)));
        // A copy, because `values` points into the live field that the run may write to.
        const std::vector<float> before(values->pointer(), values->pointer() + values->size());
        images.second->get(-1)->setDeformation(attached);

        DemonsImageRegistration demons(images.first.get(), images.second.get(), true);
        demons.setWeightImage(weightImage);
        demons.compute();
        // Having no weight counts as success with nothing to do, unlike images that do not
        // overlap, which is an error.
        ASSERT_EQ(demons.status(), Algorithm::Success);
        // Exact equality without a tolerance: even a rewrite with rounding differences counts as a
        // change.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), values->pointer()));
    }
}

TEST(DemonsImageRegistration, TheStartFieldIsUsedOnlyWhenAsked)
{
    for (const bool start : {true, false})
    {
        ShiftedBlob images;
        ImageDescriptor layout(PixelType::Float, {32, 32, 32}, 3);
        auto attached = std::make_shared<GlDenseDeformation>(ImageDescriptorWorld(layout, Eigen::Matrix4d::Identity()));
        auto* values = dynamic_cast<TypedImage<float>*>(attached->displacementField().mem());
        // Fills each voxel with the true shift: i % 3 picks the component, so the values repeat as
        // 2.5, -1.5, 1.0.
        for (std::size_t i = 0; i < values->size(); ++i)
            values->pointer()[i] = float(shift[int(i % 3)]);
        images.second->get(-1)->setDeformation(attached);

        DemonsImageRegistration demons(images.first.get(), images.second.get(), start);
        // A single iteration keeps the start visible in the result. With a full run both rounds
        // could converge to the shift and look alike.
        demons.numLevels.setValue(1);
        demons.iterationsPerLevel.setValue(1);
        demons.compute();
        ASSERT_EQ(demons.status(), Algorithm::Success);
        // Holds in both rounds: without the start flag the attached field's values are ignored,
        // but the object still receives the result.
        EXPECT_EQ(demons.deformation(), attached.get());
        // From the true shift one iteration stays there; from zero it moves at most half a voxel.
        if (start)
            EXPECT_LT(largestError(*attached, shift), 0.2);
        else
            EXPECT_LE(displacement(*attached, centre).norm(), 0.5 + 1e-6);
    }
}

TEST(DemonsImageRegistration, TheBorderRuleHoldsTheOutermostVoxels)
{
    for (const auto rule : {DemonsImageRegistration::BorderRule::ZeroAtBorder, DemonsImageRegistration::BorderRule::Free})
    {
        // A wide blob reaches the border.
        auto first = setOf({sampledImage(gridOf({16, 16, 16}, 1.0), {blob(centre, 6.0)})});
        auto second = setOf({sampledImage(gridOf({16, 16, 16}, 1.0), {blob(centre + shift, 6.0)})});
        DemonsImageRegistration demons(first.get(), second.get(), false);
        demons.borderRule.setValue(rule);
        demons.compute();
        ASSERT_EQ(demons.status(), Algorithm::Success);
        const auto* u = dynamic_cast<const TypedImage<float>*>(demons.deformation()->displacementField().mem());
        double largestOnBorder = 0.0;
        // x runs fastest and three components belong to each voxel, so voxel (15, 0, 0) starts at
        // value 45 and voxel (0, 1, 0) at 48.
        for (int z = 0; z < 16; ++z)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    if (x == 0 || y == 0 || z == 0 || x == 15 || y == 15 || z == 15)
                        for (int a = 0; a < 3; ++a)
                            largestOnBorder = std::max(largestOnBorder, std::abs(double(u->pointer()[((z * 16 + y) * 16 + x) * 3 + a])));
        // The rule has to give exact zeros, not small values. The free round shows that these
        // images do move the border, so the zeros come from the rule and not from a lack of force.
        if (rule == DemonsImageRegistration::BorderRule::ZeroAtBorder)
            EXPECT_EQ(largestOnBorder, 0.0);
        else
            EXPECT_GT(largestOnBorder, 0.1);
    }
}

TEST(DemonsImageRegistration, OnCoarserLevelsTheBorderRuleStillHoldsOnlyTheOutermostFieldVoxels)
{
    // A textured pair shifted as a whole and three levels, the coarsest of 6³ voxels: the
    // outermost field voxels stay, and four voxels in the field has followed nearly all the way
    // (holding the coarse levels' own border drags it down to four fifths there).
    std::vector<Eigen::Vector4d> blobs;    // centre and height
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(-11.0, 11.0), height(-100.0, 100.0);
    for (int i = 0; i < 60; ++i)
        blobs.emplace_back(place(random), place(random), place(random), height(random));
    // The returned function keeps its own copies of the blobs and the offset, so it does not
    // depend on this scope. Subtracting `by` from the position moves the whole texture by plus
    // `by`; the factor 0.125 gives Gaussians with a standard deviation of 2 mm.
    auto textured = [&](const Eigen::Vector3d& by) -> Testing::WorldFunction {
        return [blobs, by](const Eigen::Vector3d& p) {
            double value = 0.0;
            for (const Eigen::Vector4d& b : blobs)
                value += b[3] * std::exp(-0.125 * (p - by - b.head<3>()).squaredNorm());
            return value;
        };
    };
    auto first = setOf({sampledImage(gridOf({24, 24, 24}, 1.0), {textured(Eigen::Vector3d::Zero())})});
    auto second = setOf({sampledImage(gridOf({24, 24, 24}, 1.0), {textured(shift)})});
    DemonsImageRegistration demons(first.get(), second.get(), false);
    // Halving twice takes the grid from 24 to 12 to 6 voxels per axis.
    demons.numLevels.setValue(3);
    demons.compute();
    ASSERT_EQ(demons.status(), Algorithm::Success);
    const auto* u = dynamic_cast<const TypedImage<float>*>(demons.deformation()->displacementField().mem());
    // The mean share of the shift the field follows over the voxels `depth` voxels in.
    auto followed = [&](int depth) {
        // The shell at a given depth runs between `depth` and `last` on each axis: 0 to 23 for
        // depth 0, 4 to 19 for depth 4.
        const int last = 23 - depth;
        double along = 0.0;
        int count = 0;
        for (int z = depth; z <= last; ++z)
            for (int y = depth; y <= last; ++y)
                for (int x = depth; x <= last; ++x)
                    if (x == depth || y == depth || z == depth || x == last || y == last || z == last)
                    {
                        const float* v = u->pointer() + ((z * 24 + y) * 24 + x) * 3;
                        // Projects the displacement onto the shift and divides by its squared
                        // length, 9.5: the full shift gives 1, half of it 0.5 and a zero vector 0.
                        // Motion across the shift does not count.
                        along += Eigen::Vector3d(v[0], v[1], v[2]).dot(shift) / shift.squaredNorm();
                        ++count;
                    }
        return along / count;
    };
    // No border rule is set here, so this also relies on the default being the one that holds the
    // border.
    EXPECT_EQ(followed(0), 0.0);
    // The limit sits above the 0.8 that held coarse borders would give, so it tells the two
    // behaviours apart.
    EXPECT_GT(followed(4), 0.88);
}

TEST(DemonsImageRegistration, EachRunRecordsItsConfiguration)
{
    ShiftedBlob images;
    auto runAndRead = [&](const Properties* settings) {
        DemonsImageRegistration demons(images.first.get(), images.second.get(), true);
        // Set before configure() to show that settings absent from the properties keep their
        // value: `levels` has no alpha, and 0.5 must still be recorded.
        demons.alpha.setValue(0.5);
        if (settings)
            demons.configure(settings);
        // No iterations are needed to record a configuration. Setting this after configure() makes
        // sure that the properties cannot override it.
        demons.iterationsPerLevel.setValue(0);
        // The journal is shared by the whole process, so entries of earlier runs must go before
        // this one is counted.
        HostJournal::clear();
        demons.compute();
        const std::vector<HostJournal::Entry> entries = HostJournal::entries();
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used
        // in a lambda that returns one.
        EXPECT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.back().registry, "DemonsImageRegistration");
        // The identifier holds the settings as serialised properties. Text that cannot be parsed
        // becomes an empty set, which then fails the checks for recorded values.
        return PropertiesIO::loadFromString(entries.back().identifier).value_or(Properties());
    };
    Properties levels;
    levels.setParam("numLevels", 3);
    levels.setParam("minLevel", 1);
    const Properties configured = runAndRead(&levels);
    int value = 0;
    double alpha = 0.0;
    // The comparison runs only if the parameter was found, so a value left over from an earlier
    // check cannot count as a match.
    EXPECT_TRUE(configured.param("numLevels", value) && value == 3);
    EXPECT_TRUE(configured.param("minLevel", value) && value == 1);
    EXPECT_TRUE(configured.param("alpha", alpha) && alpha == 0.5);
    const Properties automatic = runAndRead(nullptr);
    // A level count that nobody chose is left out of the record, while the two flags below are
    // written even for a default run.
    EXPECT_FALSE(automatic.hasParam("numLevels"));
    bool flag = false;
    EXPECT_TRUE(automatic.param("startFromAttachedField", flag) && flag);
    EXPECT_TRUE(automatic.param("weightImage", flag) && !flag);
}

/// A deformation that is not a dense one.
struct Translation : Deformation
{
    // Moves points by 1 mm along x without any grid behind it, so a cast to the dense type gives
    // null.
    Eigen::Vector3d transformPoint(const Eigen::Vector3d& p) const override { return p + Eigen::Vector3d::UnitX(); }
    std::unique_ptr<Deformation> clone() const override { return std::make_unique<Translation>(); }
};

struct FailureCase
{
    const char* name;
    // Runs after the registration is built and before compute(), and may change the images, the
    // settings or both.
    std::function<void(ShiftedBlob&, DemonsImageRegistration&)> spoil;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class DemonsFailure : public testing::TestWithParam<FailureCase>
{
};

TEST_P(DemonsFailure, GivesStatusOneAnErrorAndLeavesTheSecondSetAsItWas)
{
    ShiftedBlob images;
    // Shares ownership of the image so that it can still be inspected after the case has altered
    // the sets.
    const std::shared_ptr<SharedImage> secondImage = images.second->getShared(-1);
    DemonsImageRegistration demons(images.first.get(), images.second.get(), true);
    GetParam().spoil(images, demons);
    // Read after the case has run, since several cases attach a field of their own. The run has to
    // preserve that state.
    const std::shared_ptr<Deformation> before = secondImage->deformation();
    // The pointer comparison below cannot see writes into the same field, so the values are copied
    // too. The copy stays empty when there is no dense field, and the value check is then skipped.
    std::vector<float> beforeValues;
    if (auto* dense = dynamic_cast<GlDenseDeformation*>(before.get()); dense && dense->displacementField().mem())
        if (auto* typed = dynamic_cast<TypedImage<float>*>(dense->displacementField().mem()))
            beforeValues.assign(typed->pointer(), typed->pointer() + typed->size());

    // Opened after the setup, so the messages counted below come from compute().
    ScopedLogCapture log;
    demons.compute();
    EXPECT_EQ(demons.status(), Algorithm::Error);
    EXPECT_EQ(demons.deformation(), nullptr);
    EXPECT_EQ(secondImage->deformation(), before);
    if (auto* dense = dynamic_cast<GlDenseDeformation*>(before.get()); dense && !beforeValues.empty())
    {
        auto* typed = dynamic_cast<TypedImage<float>*>(dense->displacementField().mem());
        // NaN is unequal to itself, so a plain comparison would fail for the case with a
        // non-finite field even when nothing was touched.
        EXPECT_TRUE(std::equal(beforeValues.begin(), beforeValues.end(), typed->pointer(),
                               [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }));
    }
    const auto errors = log.messages(Log::Error);
    // One failure must give one message; a second error logged further up or down the call chain
    // would fail here.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].category, "DemonsImageRegistration");
}

std::shared_ptr<GlDenseDeformation> fieldWithNaN()
{
    ImageDescriptor layout(PixelType::Float, {32, 32, 32}, 3);
    auto field = std::make_shared<GlDenseDeformation>(ImageDescriptorWorld(layout, Eigen::Matrix4d::Identity()));
    // Value 300 is the x component of voxel 100, at (4, 3, 0) on the 32-wide grid. A single bad
    // value in an otherwise usable field must be enough for rejection.
    dynamic_cast<TypedImage<float>*>(field->displacementField().mem())->pointer()[300] = NAN;
    return field;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DemonsFailure,
    testing::Values(
        FailureCase{"EmptyFirstSet", [](ShiftedBlob& i, DemonsImageRegistration&) { i.first->remove(0); }},
        FailureCase{"DifferentImageCounts",
                    [](ShiftedBlob& i, DemonsImageRegistration&) { i.first->add(i.first->get(0)->clone()); }},
        FailureCase{"DifferentChannelCounts",
                    [](ShiftedBlob& i, DemonsImageRegistration&) {
                        // Removing before adding keeps the set at one image, so the counts still
                        // agree and the channels, two against one, are the sole mismatch.
                        i.first->remove(0);
                        i.first->add(sampledImage(gridOf({32, 32, 32}, 1.0), {blob(centre, 4.0), blob(centre, 4.0)}));
                    }},
        FailureCase{"ImageWithoutMemory",
                    [](ShiftedBlob& i, DemonsImageRegistration&) {
                        // Swaps the image for one built on a null memory pointer; the set size
                        // stays 1, so the count check cannot be what rejects it.
                        i.first->remove(0);
                        i.first->add(std::make_shared<SharedImage>(std::shared_ptr<MemImage>()));
                    }},
        FailureCase{"WeightsOfAnotherCount",
                    [](ShiftedBlob&, DemonsImageRegistration& d) { d.imageWeights.setValue({1.0, 1.0}); }},
        FailureCase{"NegativeWeight", [](ShiftedBlob&, DemonsImageRegistration& d) { d.imageWeights.setValue({-1.0}); }},
        FailureCase{"ZeroAlpha", [](ShiftedBlob&, DemonsImageRegistration& d) { d.alpha.setValue(0.0); }},
        FailureCase{"MinLevelAboveNumLevels",
                    [](ShiftedBlob&, DemonsImageRegistration& d) {
                        d.numLevels.setValue(1);
                        d.minLevel.setValue(2);
                    }},
        FailureCase{"UnknownForceMode",
                    [](ShiftedBlob&, DemonsImageRegistration& d) { d.forceMode.setValue(DemonsForce(7)); }},
        FailureCase{"NoOverlap",
                    [](ShiftedBlob& i, DemonsImageRegistration&) {
                        // Moves the first image 500 mm along x, far beyond the 32 mm extent of the
                        // second.
                        i.first->get(0)->setMatrixToWorld(Testing::pose({0, 0, 1}, 0.0, {500, 0, 0}));
                    }},
        FailureCase{"DeformationThatIsNotDense",
                    [](ShiftedBlob& i, DemonsImageRegistration&) {
                        i.second->get(-1)->setDeformation(std::make_shared<Translation>());
                    }},
        FailureCase{"FieldOfOneChannel",
                    [](ShiftedBlob& i, DemonsImageRegistration&) {
                        // Has the dense type, so the type check lets it through; the channel count
                        // is what must be rejected.
                        i.second->get(-1)->setDeformation(std::make_shared<GlDenseDeformation>(std::make_shared<SharedImage>(
                            ImageDescriptorWorld(ImageDescriptor(PixelType::Float, {32, 32, 32}, 1), Eigen::Matrix4d::Identity()))));
                    }},
        FailureCase{"FieldThatIsNotFinite",
                    [](ShiftedBlob& i, DemonsImageRegistration&) { i.second->get(-1)->setDeformation(fieldWithNaN()); }},
        FailureCase{"CancelledWithinTheRun",
                    [](ShiftedBlob& i, DemonsImageRegistration& d) {
                        // A field is attached first so that the test can see whether the
                        // iterations done before the cancel left traces in it.
                        ImageDescriptor layout(PixelType::Float, {32, 32, 32}, 3);
                        i.second->get(-1)->setDeformation(
                            std::make_shared<GlDenseDeformation>(ImageDescriptorWorld(layout, Eigen::Matrix4d::Identity())));
                        // Static because the registration is given its address and uses it in
                        // compute(), after this lambda has returned.
                        static TestProgress cancelling(2);
                        d.setProgress(&cancelling);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DemonsImageRegistration, ReportsOneStepPerIterationAndStopsAtTheCancel)
{
    // A negative value lets the run finish; 5 lets five polls pass and cancels on the sixth.
    for (const int cancelAt : {-1, 5})
    {
        ShiftedBlob images;
        DemonsImageRegistration demons(images.first.get(), images.second.get(), false);
        // Two levels of four iterations give the 8 steps expected below.
        demons.numLevels.setValue(2);
        demons.iterationsPerLevel.setValue(4);
        TestProgress sink(cancelAt);
        demons.setProgress(&sink);
        ScopedLogCapture log;
        demons.compute();

        ASSERT_EQ(sink.records().size(), 1u);
        const TestProgress::Record& task = sink.records()[0];
        EXPECT_EQ(task.description, "Demons registration");
        EXPECT_EQ(task.steps, 8);
        // The task must be closed in both rounds, also when the run is cut short.
        EXPECT_FALSE(task.open);
        if (cancelAt < 0)
        {
            EXPECT_EQ(demons.status(), Algorithm::Success);
            EXPECT_EQ(sink.polls(), 8);
            EXPECT_EQ(task.currentStep, 8);
        }
        else
        {
            // The sixth poll, before the second iteration of the finer level, stops the run.
            EXPECT_EQ(demons.status(), Algorithm::Error);
            EXPECT_EQ(sink.polls(), cancelAt + 1);
            // The poll comes before the iteration's work, so the cancelled iteration is polled but
            // not counted: six polls, five steps.
            EXPECT_EQ(task.currentStep, cancelAt);
            // Five iterations were computed by then, yet no partial field may be attached.
            EXPECT_EQ(images.second->get(-1)->deformation(), nullptr);
            ASSERT_EQ(log.messages(Log::Error).size(), 1u);
            EXPECT_EQ(log.messages(Log::Error)[0].text, "The registration was cancelled");
        }
    }
}

TEST(DemonsImageRegistration, MissingSetsFail)
{
    ShiftedBlob images;
    ScopedLogCapture log;
    // The constructor has to accept a null set; the error is reported by compute().
    DemonsImageRegistration demons(images.first.get(), nullptr, false);
    demons.compute();
    EXPECT_EQ(demons.status(), Algorithm::Error);
    EXPECT_EQ(log.messages(Log::Error).size(), 1u);
}
}    // namespace
}    // namespace Revududu
