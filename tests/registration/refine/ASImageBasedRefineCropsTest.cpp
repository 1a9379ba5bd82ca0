// The crop step of the image-based refinement over phantom images and two structures with
// meshes: where the crops lie (also under an initial motion, and without one of the meshes),
// what the descriptor sets hold, what a second call reuses or recomputes with its exact log
// records and store changes, and every failure with its message and what it leaves behind.
#include "registration/refine/ASImageBasedRefine.h"

#include "imageutils/BoundingGrid.h"
#include "imageutils/DistanceImage.h"
#include "imageutils/ResampleTo.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TestProgress.h"
#include "platform/data/Mesh.h"
#include "platform/image/ImageDescriptorComparison.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "platform/ml/DISAFeaturesAlgorithm.h"
#include "tests/platform/algorithms/TestMeshes.h"
#include "tools/phantoms/Phantoms.h"
#include "tests/registration/refine/LogRecords.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Revududu;
using Testing::LogRecord;
using Testing::logRecords;
using RivizedPlugin::ContentType;
using Mode = ASImageBasedRefine::AlignmentMethod;

namespace
{
const std::string category = "RivizedPlugin.ASImageBasedRefine";
const std::string& cropKey = ASImageBasedRefine::cropKey;
const std::string& descriptorKey = ASImageBasedRefine::descriptorKey;
using ImageStore = KeyValueStore<std::unique_ptr<SharedImageSet>>;

// icosphere builds the mesh about the origin, so its vertices are then shifted in place; the
// connectivity stays as it was. The centre is given in world millimetres, like the phantom images.
std::unique_ptr<Mesh> sphere(double radius, const Eigen::Vector3d& centre)
{
    std::unique_ptr<Mesh> mesh = Testing::icosphere(radius, 2);
    for (int i = 0; i < mesh->numberOfVertices(); ++i)
        mesh->setVertex(i, mesh->vertex(i) + centre);
    return mesh;
}

// One image of 36 × 32 × 28 voxels at 2 mm, so it spans 72 × 64 × 56 mm. That leaves room for a 6
// mm sphere with a 10 mm margin around the centres used below.
std::unique_ptr<SharedImageSet> phantom(const Eigen::Affine3d& motion)
{
    auto set = std::make_unique<SharedImageSet>();
    set->add(Phantoms::image(Eigen::Vector3i(36, 32, 28), 2.0, motion));
    return set;
}

// The cast is to a reference, so an image that does not hold floats throws std::bad_cast instead
// of being read as the wrong type. The pointer belongs to the image and must not outlive it.
const float* floats(const SharedImage& image)
{
    return dynamic_cast<const TypedImage<float>&>(*image.mem()).pointer();
}

// The largest difference between two single-channel float images of one layout.
double largestDifference(const SharedImage& a, const SharedImage& b)
{
    // EXPECT does not end the function, so after a layout mismatch the loop still runs; its second
    // bound keeps it from reading past the end of the smaller image.
    EXPECT_EQ(a.descriptor().dimensions(), b.descriptor().dimensions());
    const std::size_t n = a.descriptor().numberOfElements();
    double largest = 0.0;
    for (std::size_t i = 0; i < n && i < b.descriptor().numberOfElements(); ++i)
        largest = std::max(largest, double(std::abs(floats(a)[i] - floats(b)[i])));
    return largest;
}

// Pixel type and channel count are not among the compared flags, so a crop and a descriptor image
// made from it can be compared directly.
bool sameGrid(const ImageDescriptorWorld& a, const ImageDescriptorWorld& b)
{
    return isApprox(a, b, CompareDimensions | CompareSpacing | CompareMatrix, 1e-9);
}


class ASImageBasedRefineCrops : public ::testing::Test
{
protected:
    ASImageBasedRefineCrops()
    {
        // The meshes are set before the watchers are connected, and the watchers listen to the
        // image stores only, so changes is empty when a test starts.
        fixed.meshes().set("body", sphere(6.0, fixedCentre));
        moving.meshes().set("body", sphere(6.0, movingCentre));
        watch(fixed.images(), "fixed");
        watch(moving.images(), "moving");
    }

    // The side is captured by value because the callbacks outlive this call and its argument. Each
    // event becomes one string such as "added fixed" followed by the key, so a test can compare
    // the whole order of store changes across both structures with one vector.
    void watch(ImageStore& store, const std::string& side)
    {
        store.entryAdded.connect([this, side](const std::string& key, ImageStore::Entry&) {
            changes.push_back("added " + side + " " + key);
        });
        store.entryRemoved.connect([this, side](const std::string& key, SharedImageSet&) {
            changes.push_back("removed " + side + " " + key);
        });
        store.entryModified.connect([this, side](const std::string& key, SharedImageSet&, ImageStore::Entry&) {
            changes.push_back("modified " + side + " " + key);
        });
    }

    bool crop(const AnatomicalStructureDeformation* initial = nullptr)
    {
        return refine.computeCropsAndDISA(fixed, moving, initial);
    }

    // The reference points into the structure's store, so it must not be used after the entry is
    // removed by clear() or by a recomputation. The key must be present: the value is dereferenced
    // without a check.
    const SharedImageSet& stored(const AnatomicalStructure& structure, const std::string& key) const
    {
        return *structure.images()[key].value();
    }

    // The grid a crop should have, worked out from the meshes alone and independently of refine.
    // The 1.0 and 10.0 stand for the crop resolution and margin, so a comparison with it holds
    // only while refine has these two settings. The result is empty for a structure without a
    // mesh, so tests dereference it just for structures that still have theirs.
    std::optional<ImageDescriptorWorld> meshGrid(const AnatomicalStructure& structure) const
    {
        return RivizedPluginUtils::boundingImageDescriptorWorld(structure, 1.0, 10.0, std::nullopt,
                                                                {ContentType::Meshes});
    }

    // The centres differ by (3, −2, 1), the same translation that is given to the moving phantom
    // below. Mesh and image content are therefore displaced alike on the two sides.
    const Eigen::Vector3d fixedCentre{5, -3, 2}, movingCentre{8, -5, 3};
    std::unique_ptr<SharedImageSet> fixedImages = phantom(Eigen::Affine3d::Identity());
    std::unique_ptr<SharedImageSet> movingImages = phantom(Eigen::Affine3d(Eigen::Translation3d(3, -2, 1)));
    // Members are initialised in the order of declaration, and this initialiser dereferences both
    // image sets, so they have to stay above it.
    ASImageBasedRefine refine{*fixedImages, *movingImages};
    // Declared before the structures, whose stores report into it until they are gone.
    std::vector<std::string> changes;
    GenericAnatomicalStructure fixed, moving;
};

// The distance channel of a descriptor set, against the structure's distance on its grid.
void expectDistanceChannel(const SharedImage& channel, const AnatomicalStructure& structure)
{
    // The reference distance is computed on the channel's own grid, so voxel i of one image
    // matches voxel i of the other and no interpolation is needed.
    const auto distance = RivizedPluginUtils::distanceImage(structure, channel.descriptorWorld());
    // A failed ASSERT leaves this helper only; the calling test carries on with its next
    // statement.
    ASSERT_TRUE(distance);
    int inside = 0, nearFive = 0;
    for (std::size_t i = 0; i < channel.descriptor().numberOfElements(); ++i)
    {
        // The expected value is exp(−0.5·d) + exp(−0.1·d) for a distance d outside the surface.
        // Negative distances are clamped to 0 first, so the channel is flat inside. At d = 10 it
        // is 0.0067 + 0.3679 = 0.3746.
        const double d = floats(*distance)[i], v = floats(channel)[i];
        const double outside = std::max(d, 0.0);
        EXPECT_NEAR(v, std::exp(-0.5 * outside) + std::exp(-0.1 * outside), 1e-5) << "at distance " << d;
        if (d <= 0.0)
        {
            // With the distance clamped to 0 both exponentials are exactly 1, which is why the
            // comparison with 2 can be exact.
            ++inside;
            EXPECT_EQ(v, 2.0f);
        }
        // A fixed number checks the formula without evaluating it again: at 5 mm, exp(−2.5) +
        // exp(−0.5) = 0.0821 + 0.6065 = 0.6886. The curve falls by about 0.1 per mm there, so a
        // window of 0.02 mm shifts the value by roughly 0.002, the size of the tolerance.
        if (std::abs(d - 5.0) < 0.02)
        {
            ++nearFive;
            EXPECT_NEAR(v, 0.6886, 2e-3);
        }
    }
    // Without these counts the two checks inside the loop would pass unnoticed if no voxel ever
    // met their conditions.
    EXPECT_GT(inside, 0);
    EXPECT_GT(nearFive, 0);
}
}    // namespace

TEST_F(ASImageBasedRefineCrops, DisaStoresCropsOnTheMeshGridsAndFourFeaturesWithTheDistanceChannelLast)
{
    TestProgress progress;
    refine.progress = &progress;
    ASSERT_TRUE(crop());
    // Descriptors first, each tagged by one modification; the crops last.
    EXPECT_EQ(changes, (std::vector<std::string>{"added fixed " + descriptorKey, "modified fixed " + descriptorKey,
                                                 "added moving " + descriptorKey, "modified moving " + descriptorKey,
                                                 "added fixed " + cropKey, "added moving " + cropKey}));
    ASSERT_EQ(progress.records().size(), 1u);
    EXPECT_EQ(progress.records()[0].description, "Computing descriptors");
    EXPECT_EQ(progress.records()[0].steps, 2);
    EXPECT_EQ(progress.records()[0].currentStep, 2);
    EXPECT_FALSE(progress.records()[0].open);

    const SharedImageSet& movingCrop = stored(moving, cropKey);
    ASSERT_EQ(movingCrop.size(), 1);
    EXPECT_TRUE(sameGrid(movingCrop.get(0)->descriptorWorld(), *meshGrid(moving)));
    const auto expectedMovingCrop = RivizedPluginUtils::resampleTo(*movingImages, *meshGrid(moving));
    // A difference of exactly zero means the crop is the plain resampling of the moving image onto
    // the mesh grid, with no further filtering or scaling.
    EXPECT_EQ(largestDifference(*movingCrop.get(0), *expectedMovingCrop->get(0)), 0.0);
    EXPECT_TRUE(sameGrid(stored(fixed, cropKey).get(0)->descriptorWorld(), *meshGrid(fixed)));
    // The settings are recorded on the descriptor sets and not on the crops. A mode that stores no
    // descriptors therefore leaves no record of its settings in the stores.
    EXPECT_TRUE(moving.images()[cropKey].attributes().paramNames().empty());

    for (AnatomicalStructure* structure : std::vector<AnatomicalStructure*>{&fixed, &moving})
    {
        SCOPED_TRACE(structure == &fixed ? "fixed" : "moving");
        const Properties& tags = structure->images()[descriptorKey].attributes();
        // Both variables start with values that the expectations below reject, so a tag that could
        // not be read cannot pass by chance.
        int type = -1;
        bool combined = false;
        EXPECT_TRUE(tags.param("descriptorType", type));
        EXPECT_TRUE(tags.param("combinedWithDistanceVolume", combined));
        // The tag holds the alignment mode as an integer, so the literal 0 also pins the number of
        // the mode that refine uses when none is set.
        EXPECT_EQ(type, 0);
        EXPECT_TRUE(combined);

        // The features of the structure's own crop, one channel per image, then the distance.
        SharedImageSet& ownCrop = *structure->images()[cropKey].value();
        const SharedImageSet& descriptor = stored(*structure, descriptorKey);
        ASSERT_EQ(descriptor.size(), DISAFeaturesAlgorithm::channelCount + 1);
        // The features are computed afresh from the stored crop, which ties the stored descriptor
        // to that crop and not to some other resampling of the image.
        DISAFeaturesAlgorithm features(ownCrop);
        features.compute();
        const auto featureSet = features.takeOutput().extractAll<SharedImageSet>();
        ASSERT_EQ(featureSet.size(), 1u);
        const SharedImage& all = *featureSet[0]->get(0);
        for (int c = 0; c < descriptor.size(); ++c)
        {
            const SharedImage& image = *descriptor.get(c);
            EXPECT_EQ(image.descriptor().channels, 1);
            EXPECT_EQ(image.descriptor().pixelType, PixelType::Float);
            EXPECT_TRUE(sameGrid(image.descriptorWorld(), ownCrop.get(0)->descriptorWorld()));
            // The last image is the distance channel, which has no counterpart in the feature
            // output. The loop stops here, after the layout checks, so these still cover that
            // image.
            if (c == DISAFeaturesAlgorithm::channelCount)
                break;
            double largest = 0.0;
            // The feature output interleaves its four channels per voxel, while each descriptor
            // image holds a single channel. Channel 2 of voxel 10 is thus element 10 · 4 + 2 = 42
            // of the output and element 10 of the third descriptor image.
            for (std::size_t i = 0; i < image.descriptor().numberOfElements(); ++i)
                largest = std::max(largest, double(std::abs(floats(image)[i] - floats(all)[i * 4 + std::size_t(c)])));
            EXPECT_EQ(largest, 0.0) << "channel " << c;
        }
        expectDistanceChannel(*descriptor.get(DISAFeaturesAlgorithm::channelCount), *structure);
    }
}

TEST_F(ASImageBasedRefineCrops, EachModeStoresItsDescriptors)
{
    // The counts include the distance channel, since both structures have meshes here: 5 is four
    // features plus distance, 2 is the crop itself plus distance.
    const struct
    {
        Mode mode;
        int images;    // in each descriptor set; 0: none stored
    } cases[] = {{Mode::DISA_DEMONS, 5}, {Mode::DEMONS, 2}, {Mode::LNCC, 0}, {Mode::NONE, 0}, {Mode::LC2, 0},
                 {Mode::NCC, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.mode));
        // Emptying both stores keeps the previous mode's entries from being reused, or from being
        // mistaken for output of the current mode.
        fixed.images().clear();
        moving.images().clear();
        refine.similarityMeasure.setValue(c.mode);
        ASSERT_TRUE(crop());
        EXPECT_TRUE(fixed.images().has(cropKey) && moving.images().has(cropKey));
        EXPECT_EQ(moving.images().has(descriptorKey), c.images > 0);
        EXPECT_EQ(fixed.images().has(descriptorKey), c.images > 0);
        if (c.images == 0)
            continue;
        EXPECT_EQ(stored(moving, descriptorKey).size(), c.images);
        int type = -1;
        EXPECT_TRUE(fixed.images()[descriptorKey].attributes().param("descriptorType", type));
        EXPECT_EQ(type, int(c.mode));
        if (c.mode == Mode::DEMONS)
        {
            // In this mode the first descriptor image is an unchanged copy of the crop's values,
            // and the distance follows as the second.
            EXPECT_EQ(largestDifference(*stored(moving, descriptorKey).get(0), *stored(moving, cropKey).get(0)), 0.0);
            expectDistanceChannel(*stored(moving, descriptorKey).get(1), moving);
        }
    }
}

TEST_F(ASImageBasedRefineCrops, UnderAnInitialMotionTheFixedCropLiesWhereTheFixedImageLies)
{
    // T: 10° about an oblique axis through the fixed structure, then 5 mm.
    const ScaledIso3 motion(fixedCentre, Testing::rotationAbout({1, 2, 2}, 10.0 * M_PI / 180.0), {3, 4, 0}, 1.0);
    const AnatomicalStructureDeformation initial(motion);
    ASSERT_TRUE(crop(&initial));
    const SharedImage& fixedCrop = *stored(fixed, cropKey).get(0);
    // The initial motion must not show in the final position of the fixed crop: it ends on the
    // grid of the unmoved fixed mesh. The function's default tolerance is used here in place of
    // the 1e-9 of sameGrid.
    EXPECT_TRUE(
        isApprox(fixedCrop.descriptorWorld(), *meshGrid(fixed), CompareDimensions | CompareSpacing | CompareMatrix));
    // The grid alone could be right while the content is displaced. Sampling the fixed image
    // directly on the crop's grid shows that the voxels, too, belong where the crop says they lie.
    const auto whereItLies = RivizedPluginUtils::resampleTo(*fixedImages, fixedCrop.descriptorWorld());
    EXPECT_LE(largestDifference(fixedCrop, *whereItLies->get(0)), 1e-3);
    // The fixed descriptor went back with it; the moving side is not moved.
    EXPECT_TRUE(sameGrid(stored(fixed, descriptorKey).get(0)->descriptorWorld(), fixedCrop.descriptorWorld()));
    EXPECT_TRUE(sameGrid(stored(moving, cropKey).get(0)->descriptorWorld(), *meshGrid(moving)));
    EXPECT_TRUE(sameGrid(stored(moving, descriptorKey).get(0)->descriptorWorld(), *meshGrid(moving)));
}

TEST_F(ASImageBasedRefineCrops, WithoutAMovingMeshTheCropLiesAroundTheFixedGridBroughtBackByTheMotion)
{
    moving.meshes().clear();
    AnatomicalStructureDeformation shifted{ScaledIso3()};
    shifted.globalPart.translation = Eigen::Vector3d(8, 0, 0);
    ScopedLogCapture log;
    ASSERT_TRUE(crop(&shifted));
    // The motion carries the moving side onto the fixed one, so going back subtracts its
    // translation: a grid around x = 5 ends up around x = −3. With no rotation in the motion,
    // changing the translation column is enough.
    ImageDescriptorWorld expected = *meshGrid(fixed);
    expected.matrixToWorld.topRightCorner<3, 1>() -= Eigen::Vector3d(8, 0, 0);
    EXPECT_TRUE(sameGrid(stored(moving, cropKey).get(0)->descriptorWorld(), expected));
    // Only one structure has meshes: no distance channel, whatever the setting says.
    EXPECT_EQ(stored(moving, descriptorKey).size(), DISAFeaturesAlgorithm::channelCount);
    // Starts as true, the opposite of the expected value. The tag records whether the distance
    // channel was really added, not what the setting asked for, and this is what lets the call
    // after the toggle count as unchanged.
    bool combined = true;
    EXPECT_TRUE(moving.images()[descriptorKey].attributes().param("combinedWithDistanceVolume", combined));
    EXPECT_FALSE(combined);
    // A missing moving mesh is replaced by the fixed grid silently, whereas a missing fixed mesh
    // is logged as a warning.
    EXPECT_TRUE(logRecords(log, category).empty());

    // Toggling the setting changes nothing then: the call reuses what it stored.
    refine.useDistanceVolumesAsTargetChannel.setValue(false);
    log.clear();
    EXPECT_TRUE(crop(&shifted));
    EXPECT_EQ(logRecords(log, category), (std::vector<LogRecord>{{Log::Info, "Re-using old crops and descriptors"}}));
}

TEST_F(ASImageBasedRefineCrops, ASecondCallWithTheSameSettingsReusesEverythingAndChangesNothing)
{
    ASSERT_TRUE(crop());
    // Kept as an address: a recomputation would remove the entry and store a new set, so an equal
    // address together with an empty change list shows that the set stayed in place.
    const SharedImageSet* before = &stored(moving, descriptorKey);
    changes.clear();
    ScopedLogCapture log;
    // A changed initial deformation does not count: the moving mesh decides the grid.
    AnatomicalStructureDeformation initial{ScaledIso3()};
    initial.globalPart.translation = Eigen::Vector3d(4, 4, 4);
    EXPECT_TRUE(crop(&initial));
    EXPECT_EQ(logRecords(log, category), (std::vector<LogRecord>{{Log::Info, "Re-using old crops and descriptors"}}));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(&stored(moving, descriptorKey), before);
}

TEST_F(ASImageBasedRefineCrops, AChangedSettingRecomputesEverything)
{
    // All four old entries go before the first new one arrives, moving side first. After that the
    // sequence is the same as for a first call on empty stores.
    const std::vector<std::string> recomputed = {
        "removed moving " + cropKey,        "removed moving " + descriptorKey, "removed fixed " + cropKey,
        "removed fixed " + descriptorKey,   "added fixed " + descriptorKey,    "modified fixed " + descriptorKey,
        "added moving " + descriptorKey,    "modified moving " + descriptorKey, "added fixed " + cropKey,
        "added moving " + cropKey};
    // Each case alters one setting from the common base, so a setting left out of the comparison
    // with the stored state would show up under its own name.
    const struct
    {
        const char* name;
        std::function<void(ASImageBasedRefine&)> change;
    } cases[] = {
        {"mode", [](ASImageBasedRefine& r) { r.similarityMeasure.setValue(Mode::DEMONS); }},
        {"distance channel", [](ASImageBasedRefine& r) { r.useDistanceVolumesAsTargetChannel.setValue(false); }},
        {"resolution", [](ASImageBasedRefine& r) { r.cropResolution.setValue(1.5); }},
        {"margin", [](ASImageBasedRefine& r) { r.cropMargin.setValue(8.0); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every round returns to the same base and crops once with it. Otherwise the change of an
        // earlier round would still be in force and could cause the recomputation by itself.
        refine.similarityMeasure.setValue(Mode::DISA);
        refine.useDistanceVolumesAsTargetChannel.setValue(true);
        refine.cropResolution.setValue(1.0);
        refine.cropMargin.setValue(10.0);
        ASSERT_TRUE(crop());
        c.change(refine);
        changes.clear();
        ScopedLogCapture log;
        EXPECT_TRUE(crop());
        EXPECT_EQ(logRecords(log, category),
                  (std::vector<LogRecord>{{Log::Info, "Recomputing crops and descriptors since settings changed"}}));
        EXPECT_EQ(changes, recomputed);
        bool combined = true;
        EXPECT_TRUE(moving.images()[descriptorKey].attributes().param("combinedWithDistanceVolume", combined));
        // Just the "distance channel" case yields false here; the other three keep the setting,
        // and with it the tag, at true.
        EXPECT_EQ(combined, refine.useDistanceVolumesAsTargetChannel.value());
        // The spacing is 1.5 in the "resolution" case and 1.0 in the rest. The "margin" case
        // leaves the spacing alone and is covered by the log record and the store changes.
        EXPECT_EQ(stored(moving, cropKey).get(0)->descriptor().spacing.x(), refine.cropResolution.value());
    }
}

TEST_F(ASImageBasedRefineCrops, ModesWithoutDescriptorsRecomputeTheCropsOnEveryCall)
{
    // This mode stores no descriptor set, so there are no tags to compare the settings with, and
    // the second call takes the recomputing path although nothing was changed.
    refine.similarityMeasure.setValue(Mode::LNCC);
    ASSERT_TRUE(crop());
    changes.clear();
    ScopedLogCapture log;
    EXPECT_TRUE(crop());
    EXPECT_EQ(logRecords(log, category),
              (std::vector<LogRecord>{{Log::Info, "Recomputing crops and descriptors since settings changed"}}));
    // Removals are reported for existing entries only, so the two descriptor lines of the full
    // sequence are absent.
    EXPECT_EQ(changes, (std::vector<std::string>{"removed moving " + cropKey, "removed fixed " + cropKey,
                                                 "added fixed " + cropKey, "added moving " + cropKey}));
}

TEST_F(ASImageBasedRefineCrops, WithoutAnyMeshNoDomainAndNothingStored)
{
    fixed.meshes().clear();
    moving.meshes().clear();
    ScopedLogCapture log;
    EXPECT_FALSE(crop());
    // The moving domain comes from the moving mesh or, failing that, from the fixed one. With
    // neither, the call ends before it stores anything.
    EXPECT_EQ(logRecords(log, category), (std::vector<LogRecord>{{Log::Error, "Failed to estimate the domain of the moving image"}}));
    EXPECT_TRUE(fixed.images().empty());
    EXPECT_TRUE(moving.images().empty());
}

TEST_F(ASImageBasedRefineCrops, WithoutAFixedMeshTheFixedCropTakesTheMovingGridAndNoDistanceChannel)
{
    fixed.meshes().clear();
    ScopedLogCapture log;
    ASSERT_TRUE(crop());
    // This is a warning and not an error: the call still succeeds, with the moving grid standing
    // in for the fixed one.
    EXPECT_EQ(logRecords(log, category), (std::vector<LogRecord>{{Log::Warning, "Failed to compute bounds of fixed image"}}));
    EXPECT_TRUE(sameGrid(stored(fixed, cropKey).get(0)->descriptorWorld(), *meshGrid(moving)));
    // The distance channel needs a mesh on both sides, so the moving descriptor loses it as well
    // although its own mesh is still there.
    EXPECT_EQ(stored(fixed, descriptorKey).size(), DISAFeaturesAlgorithm::channelCount);
    EXPECT_EQ(stored(moving, descriptorKey).size(), DISAFeaturesAlgorithm::channelCount);
}

TEST_F(ASImageBasedRefineCrops, FailuresLogTheirReasonAndStoreNoCrop)
{
    // No images on either side: both crops fail (the host says why), and only the fixed one is
    // reported.
    {
        // Both blocks use the fixture's structures, whose meshes are intact. The domain can
        // therefore be found, and the failure comes from the images.
        SharedImageSet none, alsoNone;
        ASImageBasedRefine empty(none, alsoNone);
        ScopedLogCapture log;
        EXPECT_FALSE(empty.computeCropsAndDISA(fixed, moving, nullptr));
        EXPECT_EQ(logRecords(log, category), (std::vector<LogRecord>{{Log::Error, "Failed to resample fixed image"}}));
        EXPECT_TRUE(fixed.images().empty() && moving.images().empty());
    }
    // A moving image the descriptor cannot read (not finite).
    {
        // Only the moving image is spoiled and its layout stays valid, so resampling still works
        // and the failure arises later, in the descriptor step.
        auto broken = phantom(Eigen::Affine3d::Identity());
        float* voxels = dynamic_cast<TypedImage<float>&>(*broken->get(0)->mem()).pointer();
        std::fill_n(voxels, broken->get(0)->descriptor().numberOfElements(), std::numeric_limits<float>::quiet_NaN());
        ASImageBasedRefine failing(*fixedImages, *broken);
        ScopedLogCapture log;
        EXPECT_FALSE(failing.computeCropsAndDISA(fixed, moving, nullptr));
        EXPECT_EQ(logRecords(log, category), (std::vector<LogRecord>{{Log::Error, "Failed to compute descriptors"}}));
        // On success the fixed descriptor is the first entry to be stored. A failure on the moving
        // side must nevertheless leave neither that descriptor nor a crop behind, or a later call
        // could find a half-filled state.
        EXPECT_TRUE(fixed.images().empty() && moving.images().empty());
    }
}
