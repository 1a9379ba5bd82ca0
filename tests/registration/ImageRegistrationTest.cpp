/*
 * Registers phantom images moved by a known motion and compares the similarity found, which maps
 * moving onto fixed, with the inverse of that motion. The helpers build image sets, record the
 * poses of the images and collect the debug texts that tell why a key was skipped. Beside
 * accuracy, the tests hold the registration to two rules: the moving images end up in the poses
 * they had, also after a failure or an exception, and a key without a usable result is left out of
 * the average.
 */
#include "registration/ImageRegistration.h"

#include "model/GenericAnatomicalStructure.h"
#include "platform/core/Log.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tools/phantoms/Phantoms.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <numbers>
#include <stdexcept>

using namespace Revududu;
using AnatomicalStructureRegistrations::ImageRegistration;

namespace
{
// 32³ voxels of 3 mm hold the phantom and keep each host run short.
const Eigen::Vector3i dims(32, 32, 32);
// In mm, so the grid is 96 mm wide and the 0.5 mm tolerance used below is a sixth of a voxel.
constexpr double spacing = 3.0;

/// A set of phantom images, the first showing the phantom moved by `motion`, the others on
/// grids shifted a little (they only have to come back where they were).
std::unique_ptr<SharedImageSet> phantoms(const Eigen::Affine3d& motion, int count = 1)
{
    // For i = 0 the grid shift is zero; the third image (i = 2) has its grid shifted by (2, -2,
    // 4).
    auto set = std::make_unique<SharedImageSet>();
    for (int i = 0; i < count; ++i)
        set->add(Phantoms::image(dims, spacing, motion, Eigen::Affine3d(Eigen::Translation3d(i, -i, 2 * i))));
    return set;
}

// One image of 16³ voxels of 2 mm at `pose`, zero throughout. Having neither mass nor contrast, it
// gives a registration nothing to work with.
std::unique_ptr<SharedImageSet> blank(const Eigen::Affine3d& pose)
{
    auto set = std::make_unique<SharedImageSet>();
    ImageDescriptor descriptor(PixelType::Float, Eigen::Vector3i(16, 16, 16), 1);
    descriptor.setSpacing(Eigen::Vector3d::Constant(2.0), true);
    auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, pose.matrix()));
    // The cast has to agree with the pixel type in the descriptor above, and the fill below with
    // its size.
    float* voxels = static_cast<TypedImage<float>*>(image->mem())->pointer();
    std::fill(voxels, voxels + 16 * 16 * 16, 0.0f);
    set->add(image);
    return set;
}

// The tests compare these matrices with ==, so a pose has to be restored from a stored copy;
// undoing a motion by its inverse would leave round-off.
std::vector<Eigen::Matrix4d> posesOf(const SharedImageSet& set)
{
    std::vector<Eigen::Matrix4d> poses;
    for (int i = 0; i < set.size(); ++i)
        poses.push_back(set.get(i)->matrixFromWorld());
    return poses;
}

double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

/// The phantom moved by `motion` on the moving side, unmoved on the fixed side, under key "ct".
struct ImagePair
{
    // Both structures are called "S", the name that the log message of a run is expected to show.
    GenericAnatomicalStructure fixed{"S"};
    GenericAnatomicalStructure moving{"S"};

    // `movingImages` adds images to the moving side; the fixed side keeps one.
    explicit ImagePair(const Eigen::Affine3d& motion, int movingImages = 1)
    {
        fixed.images().set("ct", phantoms(Eigen::Affine3d::Identity()));
        moving.images().set("ct", phantoms(motion, movingImages));
    }
    // A reference into the structure and not a copy, so poses read after a registration are the
    // ones it left behind.
    SharedImageSet& movingImages() { return *moving.images()["ct"].value(); }
};

// Keeps the order of logging and drops messages that carry a category, so that a test can compare
// the whole list without being disturbed by categorised output.
std::vector<std::string> debugTexts(const ScopedLogCapture& log)
{
    std::vector<std::string> all;
    for (const Log::Message& m : log.messages(Log::Debug))
        if (m.category.empty())
            all.push_back(m.text);
    return all;
}

/// A log sink that throws at the first error, as a failing host call would.
class ThrowingSink : public Log::Sink
{
public:
    // The global level and the sink stack outlive a test, so the old level is remembered before it
    // is changed and the destructor undoes both steps in reverse order.
    ThrowingSink()
        : m_level(Log::g_globalLevel)
    {
        Log::g_globalLevel = Log::Debug;
        Log::pushSink(this);
    }
    ~ThrowingSink() override
    {
        Log::popSink(this);
        Log::g_globalLevel = m_level;
    }
    // Messages below Error pass silently. From Error upwards the text becomes the exception's
    // message, thrown out of the middle of the code that logged it.
    void write(const Log::Message& message) override
    {
        if (message.level >= Log::Error)
            throw std::runtime_error(message.text);
    }

private:
    int m_level;
};
}    // namespace

TEST(ImageRegistration, RecoversAMotionAndPutsEveryImageBack)
{
    // The moving phantom is turned by 9° and shifted: registered back onto the fixed one, the
    // result undoes that motion (a shift of the centres of mass alone would not turn it).
    const Eigen::Affine3d motion =
        Eigen::Translation3d(4, -3, 2) * Eigen::AngleAxisd(9.0 * std::numbers::pi / 180, Eigen::Vector3d(1, 2, 2) / 3);
    // Three moving images: the first shows the phantom at the tested motion, the other two are
    // there to check that the whole set returns to its poses.
    ImagePair pair(motion, 3);
    const std::vector<Eigen::Matrix4d> before = posesOf(pair.movingImages());
    ScopedLogCapture log;
    const std::optional<AnatomicalStructureDeformation> result =
        ImageRegistration().computeRegistration(pair.fixed, pair.moving, false, nullptr);
    // An ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(result);
    EXPECT_EQ(posesOf(pair.movingImages()), before);
    EXPECT_EQ(debugTexts(log).front(), "Linear image registration of S");

    const ScaledIso3& found = result->globalPart;
    ASSERT_TRUE(found.center);
    // Without an initial deformation the result is centred at the origin.
    EXPECT_EQ(*found.center, Eigen::Vector3d::Zero());
    // If the rotation found is the inverse of the motion's, the product is the identity and its
    // angle is 0.
    const Eigen::Matrix3d error = found.rotation * motion.rotation();
    EXPECT_LT(degrees(Eigen::AngleAxisd(error).angle()), 0.5);
    EXPECT_NEAR(found.scale, 1.0, 0.01);
    // Moves a point and registers it back. The points away from the origin make a turning error
    // visible: 0.5° displaces a point at 30 mm by about 0.26 mm.
    for (const Eigen::Vector3d& p : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(30, 0, 0), Eigen::Vector3d(0, 20, -15)})
        EXPECT_LT((found * (motion * p) - p).norm(), 0.5) << p.transpose();
    // An image registration fills the global part and leaves the local deformations empty.
    EXPECT_TRUE(result->meshDeformations.empty());
    EXPECT_TRUE(result->keypointDisplacements.empty());
    EXPECT_FALSE(result->denseDeformation);
}

TEST(ImageRegistration, RigidKeepsTheScaleAtOne)
{
    GenericAnatomicalStructure fixed("S"), moving("S");
    // The fixed phantom is 6 % larger than the moving one, so mapping moving onto fixed takes a
    // scale of 1.06. The shift on the moving side gives the translation something to find.
    fixed.images().set("ct", phantoms(Eigen::Affine3d(Eigen::Scaling(1.06))));
    moving.images().set("ct", phantoms(Eigen::Affine3d(Eigen::Translation3d(3, 0, 0))));
    const ImageRegistration registration;
    const auto similar = registration.computeRegistration(fixed, moving, false, nullptr);
    // The third argument asks for a rigid result. It is expected to differ from the similarity in
    // its scale and in nothing else.
    const auto rigid = registration.computeRegistration(fixed, moving, true, nullptr);
    ASSERT_TRUE(similar && rigid);
    EXPECT_NEAR(similar->globalPart.scale, 1.06, 0.01);
    // Compared exactly: the scale has to be set to one, not estimated close to it.
    EXPECT_EQ(rigid->globalPart.scale, 1.0);
    // Two runs of the host, which may sum in another order: the same rotation and translation
    // up to round-off.
    EXPECT_TRUE(rigid->globalPart.rotation.isApprox(similar->globalPart.rotation, 1e-4));
    EXPECT_LT((rigid->globalPart.translation - similar->globalPart.translation).norm(), 1e-3);
}

TEST(ImageRegistration, CentresTheResultWhereTheInitialDeformationIsCentred)
{
    ImagePair pair(Eigen::Affine3d(Eigen::Translation3d(2, 0, 0)));
    const ImageRegistration registration;
    // The centre is part of how a similarity is written down. The result has to take over (1, 2,
    // 3) although the images would fit as well about another centre.
    const AnatomicalStructureDeformation centred(ScaledIso3(std::optional<Eigen::Vector3d>(Eigen::Vector3d(1, 2, 3))));
    const auto aboutIt = registration.computeRegistration(pair.fixed, pair.moving, false, &centred);
    ASSERT_TRUE(aboutIt && aboutIt->globalPart.center);
    EXPECT_EQ(*aboutIt->globalPart.center, Eigen::Vector3d(1, 2, 3));
    // The motion carries the origin to (2, 0, 0), so the result has to bring that point back to
    // zero whatever its centre.
    EXPECT_LT((aboutIt->globalPart * Eigen::Vector3d(2, 0, 0)).norm(), 0.5);

    // An initial deformation without a centre falls back to the origin, as if none had been given.
    const AnatomicalStructureDeformation uncentred{ScaledIso3()};
    const auto aboutOrigin = registration.computeRegistration(pair.fixed, pair.moving, false, &uncentred);
    ASSERT_TRUE(aboutOrigin && aboutOrigin->globalPart.center);
    EXPECT_EQ(*aboutOrigin->globalPart.center, Eigen::Vector3d::Zero());
}

TEST(ImageRegistration, AveragesTheKeysThatGaveAResult)
{
    // Two clearly different motions, so that an average cannot be mistaken for the result of one
    // key.
    const Eigen::Affine3d first(Eigen::Translation3d(4, 0, 0));
    const Eigen::Affine3d second = Eigen::Translation3d(0, -3, 0) * Eigen::AngleAxisd(0.1, Eigen::Vector3d::UnitZ());
    struct Keys
    {
        bool first;
        bool second;
    };
    // Builds new structures for each run, so no run sees images that an earlier one has handled.
    // `keys` decides which of "a" and "b" exist; "c" and "d" are there in each run.
    auto structures = [&](Keys keys) {
        auto pair = std::make_unique<std::pair<GenericAnatomicalStructure, GenericAnatomicalStructure>>("S", "S");
        if (keys.first)
        {
            pair->first.images().set("a", phantoms(Eigen::Affine3d::Identity()));
            pair->second.images().set("a", phantoms(first));
        }
        if (keys.second)
        {
            pair->first.images().set("b", phantoms(Eigen::Affine3d::Identity()));
            pair->second.images().set("b", phantoms(second));
        }
        // Keys that do not count: an empty moving set, and a set the fixed structure lacks.
        pair->first.images().set("c", phantoms(Eigen::Affine3d::Identity()));
        pair->second.images().set("c", std::make_unique<SharedImageSet>());
        pair->second.images().set("d", phantoms(first));
        return pair;
    };
    const ImageRegistration registration;
    auto run = [&](Keys keys) {
        auto pair = structures(keys);
        return registration.computeRegistration(pair->first, pair->second, false, nullptr);
    };
    const auto onlyFirst = run({.first = true, .second = false});
    const auto onlySecond = run({.first = false, .second = true});
    const auto both = run({.first = true, .second = true});
    ASSERT_TRUE(onlyFirst && onlySecond && both);
    // The expected value averages the two single-key results and not the true motions, so the
    // registration error of each key is on both sides and the tolerances can be tight.
    const ScaledIso3 expected = averageScaledIso3({onlyFirst->globalPart, onlySecond->globalPart});
    EXPECT_TRUE(both->globalPart.rotation.isApprox(expected.rotation, 1e-4));
    EXPECT_LT((both->globalPart.translation - expected.translation).norm(), 1e-3);
    EXPECT_NEAR(both->globalPart.scale, expected.scale, 1e-5);

    // The capture starts after the earlier runs, which logged the same skips.
    ScopedLogCapture log;
    // With "a" and "b" gone, the two keys that do not count remain, and an average of nothing is
    // no result.
    EXPECT_FALSE(run({.first = false, .second = false}));
    const std::vector<std::string> expectedMessages = {"Skipping image with key c because moving image is empty",
                                                       "Skipping image with key d because it is not in fixed image"};
    // The whole list is compared, so the line "Linear image registration of S" may not appear when
    // no key gets as far as being registered.
    EXPECT_EQ(debugTexts(log), expectedMessages);
}

TEST(ImageRegistration, SkipsAnEmptyFixedSetButCanRegisterByKeysAlone)
{
    GenericAnatomicalStructure fixed("S"), moving("S");
    fixed.images().set("ct", std::make_unique<SharedImageSet>());
    moving.images().set("ct", phantoms(Eigen::Affine3d::Identity()));
    moving.images().set("other", phantoms(Eigen::Affine3d::Identity()));
    const ImageRegistration registration;
    // "ct" exists on both sides, which is enough here although its fixed set is empty. A true
    // answer therefore does not promise a result, as the run below shows.
    EXPECT_TRUE(registration.canRegister(fixed, moving, false, nullptr));
    ScopedLogCapture log;
    EXPECT_FALSE(registration.computeRegistration(fixed, moving, false, nullptr));
    const std::vector<std::string> expected = {"Skipping image with key ct because fixed image is empty",
                                               "Skipping image with key other because it is not in fixed image"};
    EXPECT_EQ(debugTexts(log), expected);

    GenericAnatomicalStructure elsewhere("S");
    // Images on both sides but no key in common: now canRegister refuses as well.
    elsewhere.images().set("mr", phantoms(Eigen::Affine3d::Identity()));
    EXPECT_FALSE(registration.canRegister(elsewhere, moving, false, nullptr));
    EXPECT_FALSE(registration.computeRegistration(elsewhere, moving, false, nullptr));
}

TEST(ImageRegistration, SkipsAKeyWhoseRegistrationFailed)
{
    // Images without mass have no centre to start from, so the moving images start where
    // they are: a blank moving image 500 mm away overlaps nothing, and a blank fixed image
    // cannot be compared with. Neither the failed run's pose nor a pre-alignment towards a
    // NaN centre may pass as a result.
    struct Case
    {
        const char* name;
        bool fixedBlank;
    };
    // The fixed grid is 96 mm wide, so a blank image 500 mm away lies outside it. In the second
    // case the blank side is the fixed one and both images sit at the origin.
    for (const Case c : {Case{"blank moving image", false}, Case{"blank fixed image", true}})
    {
        GenericAnatomicalStructure fixed("S"), moving("S");
        fixed.images().set("ct", c.fixedBlank ? blank(Eigen::Affine3d::Identity()) : phantoms(Eigen::Affine3d::Identity()));
        moving.images().set("ct", c.fixedBlank ? phantoms(Eigen::Affine3d::Identity())
                                               : blank(Eigen::Affine3d(Eigen::Translation3d(500, 0, 0))));
        // The set is taken from the structure after it was stored there, so `images` shows what
        // the registration did to it.
        SharedImageSet& images = *moving.images()["ct"].value();
        const std::vector<Eigen::Matrix4d> before = posesOf(images);
        ScopedLogCapture log;
        EXPECT_FALSE(ImageRegistration().computeRegistration(fixed, moving, false, nullptr)) << c.name;
        // Looks at the last message, since a run that gets this far may log others before it
        // fails.
        EXPECT_EQ(debugTexts(log).back(), "Skipping image with key ct because the image registration failed") << c.name;
        // A failed run has to put the images back too.
        EXPECT_EQ(posesOf(images), before) << c.name;
    }
}

TEST(ImageRegistration, SkipsAPoseThatMirrors)
{
    // A mirroring start carries over into the result, which then has no rotation.
    ImagePair pair(Eigen::Affine3d::Identity());
    ScaledIso3 mirror{std::optional<Eigen::Vector3d>(Eigen::Vector3d::Zero())};
    // diag(1, 1, -1) has determinant -1: it keeps lengths but is a reflection, which no rotation
    // can express.
    mirror.rotation = Eigen::Vector3d(1, 1, -1).asDiagonal();
    const AnatomicalStructureDeformation initial(mirror);
    ScopedLogCapture log;
    // The images on the two sides agree, so the mirrored start is what makes the result unusable.
    EXPECT_FALSE(ImageRegistration().computeRegistration(pair.fixed, pair.moving, false, &initial));
    EXPECT_EQ(debugTexts(log).back(),
              "Skipping image with key ct because the registered pose is not a proper similarity");
}

TEST(ImageRegistration, PutsTheImagesBackWhenTheStepThrows)
{
    // A pre-alignment 1000 mm away leaves no overlap; the host's error is thrown by the sink.
    ImagePair pair(Eigen::Affine3d::Identity(), 3);
    const std::vector<Eigen::Matrix4d> before = posesOf(pair.movingImages());
    ScaledIso3 away{std::optional<Eigen::Vector3d>(Eigen::Vector3d::Zero())};
    // More than ten times the 96 mm width of the grid, so the images cannot meet.
    away.translation = Eigen::Vector3d(1000, 0, 0);
    const AnatomicalStructureDeformation initial(away);
    {
        // The inner scope ends the sink's life before the poses are checked, so the log is back to
        // normal by then.
        ThrowingSink sink;
        EXPECT_THROW(ImageRegistration().computeRegistration(pair.fixed, pair.moving, false, &initial),
                     std::runtime_error);
    }
    // All three images have to be back although the exception cut the run short.
    EXPECT_EQ(posesOf(pair.movingImages()), before);
}
