// Masking image sets by a structure: the mask image by each rule (scan conversion, distance
// band, segmentation), its attachment to frames of other grids in both modes, and the run's
// status and messages.
#include "processing/MaskAnatomicalStructure.h"

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "model/StandardKeys.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TestProgress.h"
#include "platform/data/Mesh.h"
#include "platform/image/ExplicitIntensityMask.h"
#include "platform/image/ExplicitMask.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/platform/algorithms/TestMeshes.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using namespace Revududu;
using Revududu::AnatomicalStructureProcessing::MaskAnatomicalStructure;

namespace
{
// Checks how a structure's meshes or segmentation become a mask image and how that image is
// attached to the frames of an image set. The static steps are tested first: maskImage builds the
// mask, attachMask puts it on the frames, and mask does both and returns the mask image of the
// last frame. The later tests run the whole algorithm through compute and look at its parameters,
// status, log, progress and cancellation. Spheres of this radius about known centres serve as
// meshes, so that volumes and inside tests can be predicted from plain geometry.
constexpr double radius = 10.0;
// Spelled out: `{}` would leave an Eigen vector's coefficients unset.
const Eigen::Vector3d origin = Eigen::Vector3d::Zero();

// An icosphere of about 1.4 mm edges about `centre`.
std::unique_ptr<Mesh> sphere(const Eigen::Vector3d& centre, double r = radius)
{
    // The sphere is built about the world origin and then moved vertex by vertex, which leaves its
    // volume unchanged; expected volumes can therefore be taken from a sphere at the origin.
    std::unique_ptr<Mesh> mesh = Testing::icosphere(r, 3);
    for (int i = 0; i < mesh->numberOfVertices(); ++i)
        mesh->setVertex(i, mesh->vertex(i) + centre);
    return mesh;
}

// The expected volume for a mesh grown or shrunk by a threshold, where no mesh of the result
// exists to measure: 15 mm gives about 14137 mm³, 8 mm about 2145 mm³.
double ballVolume(double r)
{
    return 4.0 / 3.0 * std::numbers::pi * r * r * r;
}

// Reads one element as double, so that the byte masks of the scan conversion and the float masks
// of the distance band compare alike. Another pixel type records a test failure and reads as 0,
// without ending the test.
double valueAt(const MemImage& image, std::size_t i)
{
    switch (image.pixelType())
    {
        case PixelType::UnsignedByte: return static_cast<const TypedImage<unsigned char>&>(image).pointer()[i];
        case PixelType::Float: return static_cast<const TypedImage<float>&>(image).pointer()[i];
        default: ADD_FAILURE() << "unexpected pixel type"; return 0.0;
    }
}

std::vector<double> values(const SharedImage& image)
{
    const MemImage& mem = *image.mem();
    std::vector<double> all(mem.descriptor().numberOfElements());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = valueAt(mem, i);
    return all;
}

// mm³ of the voxels holding a positive value.
double insideVolume(const SharedImage& image)
{
    const std::vector<double> all = values(image);
    // The count is scaled by the volume of one voxel, so grids of different spacing can be
    // compared.
    const Eigen::Vector3d s = image.descriptor().spacing;
    return double(std::count_if(all.begin(), all.end(), [](double v) { return v > 0.0; })) * s.prod();
}

// World positions of every voxel centre of a grid, in memory order.
std::vector<Eigen::Vector3d> voxelCentres(const ImageDescriptorWorld& grid)
{
    // The loops run x fastest, as values() does in memory, so entry i of both lists belongs to the
    // same voxel.
    std::vector<Eigen::Vector3d> centres;
    const Eigen::Matrix4d toWorld = grid.pixelToWorldMatrix();
    for (int z = 0; z < grid.slices; ++z)
        for (int y = 0; y < grid.height; ++y)
            for (int x = 0; x < grid.width; ++x)
                centres.push_back((toWorld * Eigen::Vector4d(x, y, z, 1)).head<3>());
    return centres;
}

// A float frame on the given grid. Its voxels are left as they are, since the tests only use its
// geometry and the mask attached to it.
std::shared_ptr<SharedImage> frame(const Eigen::Vector3i& dims, const Eigen::Vector3d& spacing, const Eigen::Matrix4d& toWorld)
{
    ImageDescriptor d(PixelType::Float, dims, 1);
    d.setSpacing(spacing, true);
    return std::make_shared<SharedImage>(ImageDescriptorWorld(d, toWorld));
}

// Two frames around the origin: one axis-aligned at 1.5 mm, one of 1.2 × 1.3 × 1.1 mm turned
// by 20° about an oblique axis and moved.
std::unique_ptr<SharedImageSet> twoFrames()
{
    // The first frame spans 27 mm along each axis and the second about 28.6 mm, so a sphere of 10
    // mm radius about the origin lies within both with room to test outside it. The second grid
    // shares neither spacing nor orientation with the 1 mm mask grid, which forces a real change
    // of coordinates.
    auto set = std::make_unique<SharedImageSet>();
    set->add(frame({18, 18, 18}, Eigen::Vector3d::Constant(1.5), Eigen::Matrix4d::Identity()));
    // The product applies the rotation first and the translation second, so the shift is along
    // world axes.
    const Eigen::Matrix4d turned =
        (Eigen::Translation3d(0.7, -0.4, 1.1) *
         Eigen::AngleAxisd(20.0 * std::numbers::pi / 180.0, Eigen::Vector3d(1, 2, 3).normalized()))
            .matrix();
    set->add(frame({24, 22, 26}, Eigen::Vector3d(1.2, 1.3, 1.1), turned));
    return set;
}

// Takes over the meshes and stores them as "mesh0", "mesh1" and so on, in the order of the list.
std::unique_ptr<GenericAnatomicalStructure> structureWith(std::vector<std::unique_ptr<Mesh>> meshes)
{
    auto structure = std::make_unique<GenericAnatomicalStructure>("L3");
    int i = 0;
    for (auto& mesh : meshes)
        structure->meshes().set("mesh" + std::to_string(i++), std::move(mesh));
    return structure;
}

// Builds the list by push_back because the elements of a braced initializer list are const and a
// unique_ptr cannot be moved out of them.
std::vector<std::unique_ptr<Mesh>> meshes(std::unique_ptr<Mesh> a, std::unique_ptr<Mesh> b = nullptr)
{
    std::vector<std::unique_ptr<Mesh>> list;
    list.push_back(std::move(a));
    if (b)
        list.push_back(std::move(b));
    return list;
}
}    // namespace

TEST(MaskAnatomicalStructureTest, TheMaskImageOfEachRuleCoversTheRegionItShould)
{
    // The centres are 29 mm apart along x, so the two spheres of 10 mm radius stay clear of each
    // other and the union has exactly twice the volume of one.
    const Eigen::Vector3d left(-15, 1, 0), right(14, -1, 2);
    struct Case
    {
        const char* what;
        double threshold;
        std::vector<std::unique_ptr<Mesh>> meshes;
        double expectedVolume;
        // A fraction of the expected volume, not mm³.
        double tolerance;
        // Extent of the grid beyond the meshes' box on every side (none: the scan conversion's).
        std::optional<double> margin;
    };
    // Not const, because each case gives up its meshes to the structure. Only a single mesh at
    // threshold 0 takes the scan conversion; a second mesh or another threshold goes through the
    // distance, which keeps voxels up to the threshold from the surface: 10 + 5 = 15 mm, or 10 − 2
    // = 8 mm.
    Case cases[] = {
        {"one mesh: scan conversion", 0.0, meshes(sphere(origin)), Testing::signedVolume(*sphere(origin)), 0.02, std::nullopt},
        {"two disjoint meshes: the union", 0.0, meshes(sphere(left), sphere(right)),
         2.0 * Testing::signedVolume(*sphere(origin)), 0.03, 0.0},
        {"threshold 5 grows the region and the grid", 5.0, meshes(sphere(origin)), ballVolume(15.0), 0.03, 5.0},
        {"threshold -2 shrinks the region, no margin", -2.0, meshes(sphere(origin)), ballVolume(8.0), 0.03, 0.0},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto structure = structureWith(std::move(c.meshes));
        // Taken from the meshes in the structure, as c.meshes has been moved from by now.
        Geometry::AlignedBox box;
        for (const auto& [key, entry] : structure->meshes())
            box.addBox(entry.value()->bounds());
        const std::unique_ptr<SharedImageSet> mask = MaskAnatomicalStructure::maskImage(*structure, c.threshold);
        ASSERT_TRUE(mask);
        ASSERT_EQ(mask->size(), 1);
        const SharedImage& image = *mask->get(0);
        EXPECT_NEAR(insideVolume(image), c.expectedVolume, c.tolerance * c.expectedVolume);
        // The scan conversion chooses its own grid and gives bytes, so the checks of the 1 mm
        // float grid below do not apply to it.
        if (!c.margin)
        {
            EXPECT_EQ(image.descriptor().pixelType, PixelType::UnsignedByte);
            continue;
        }
        EXPECT_EQ(image.descriptor().pixelType, PixelType::Float);
        EXPECT_EQ(image.descriptor().spacing, Eigen::Vector3d::Ones());
        // For threshold 5 the box of about 20 mm grows by 5 mm on both sides to about 30 mm. A
        // negative threshold leaves the box as it is.
        const Eigen::Vector3d wanted = box.extent() + Eigen::Vector3d::Constant(2.0 * *c.margin);
        const Eigen::Vector3d extent = image.descriptor().extent();
        EXPECT_TRUE((extent.array() >= wanted.array() - 1e-6).all()) << extent.transpose();
        // The extent is a whole number of 1 mm voxels, so it may exceed the wanted size, but by
        // less than one voxel. The 1e-6 absorbs rounding in the bounds.
        EXPECT_TRUE((extent.array() < wanted.array() + 1.0 + 1e-6).all()) << extent.transpose();
        // The pixel type is float, yet the image holds a yes or no for each voxel and not the
        // distances themselves.
        for (double v : values(image))
            ASSERT_TRUE(v == 0.0 || v == 1.0) << v;
    }
}

TEST(MaskAnatomicalStructureTest, OverlappingMeshesLoseTheVoxelsNearerTheOthersOutsideThanTheirOwnSurface)
{
    // The least-magnitude merge of the distances: a voxel deep inside the big sphere but just
    // outside the small one reads the small one's positive distance and is left out.
    const auto structure = structureWith(meshes(sphere(origin, 12.0), sphere({6, 0, 0}, 4.0)));
    const std::unique_ptr<SharedImageSet> mask = MaskAnatomicalStructure::maskImage(*structure, 0.0);
    ASSERT_TRUE(mask);
    const std::unique_ptr<ExplicitMask> probe = ExplicitMask::convert(mask->getShared(0));
    // Here the big sphere gives 6 − 12 = −6 mm and the small one 12 − 4 = +8 mm; −6 has the
    // smaller magnitude, so the point is inside.
    EXPECT_TRUE(probe->contains({-6, 0, 0})) << "deep in the big sphere, far from the small one";
    EXPECT_TRUE(probe->contains({6, 0, 0})) << "inside both";
    // The big sphere gives 0.5 − 12 = −11.5 mm and the small one 5.5 − 4 = +1.5 mm; the positive
    // value wins and exceeds the threshold of 0.
    EXPECT_FALSE(probe->contains({0.5, 0, 0})) << "inside the big sphere, 1.5 mm outside the small one";
    // A plain union would come close to the full volume of the big sphere, so the bound tells the
    // two merges apart.
    EXPECT_LT(insideVolume(*mask->get(0)), 0.95 * Testing::signedVolume(*sphere(origin, 12.0)));
}

TEST(MaskAnatomicalStructureTest, IntensityMasksOfEveryFrameHoldInsideTheSphere)
{
    const auto structure = structureWith(meshes(sphere(origin)));
    const std::unique_ptr<SharedImageSet> images = twoFrames();
    SharedImage* last = MaskAnatomicalStructure::mask(*images, *structure, 0.0, MaskAnatomicalStructure::Intensity);
    ASSERT_TRUE(last);
    // The diagonal of a 1 mm voxel, about 1.73 mm. Nearer to the surface than this, the answer
    // depends on how the mask grid happens to fall, so those points are skipped.
    const double slack = std::sqrt(3.0);    // one voxel of the 1 mm mask grid
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const auto* mask = dynamic_cast<const ExplicitIntensityMask*>(images->mask(i).get());
        ASSERT_TRUE(mask);
        // The mask image holds 0 and 1, so a lower limit halfway between them separates outside
        // from inside.
        EXPECT_EQ(mask->minimum(), 0.5f);
        EXPECT_EQ(mask->maximum(), 255.0f);
        int compared = 0;
        for (const Eigen::Vector3d& p : voxelCentres(images->get(i)->descriptorWorld()))
        {
            if (std::abs(p.norm() - radius) <= slack)
                continue;
            ASSERT_EQ(mask->contains(p), p.norm() < radius) << p.transpose();
            ++compared;
        }
        // Guards against a loop that skips nearly everything. The coarser frame has 18³ = 5832
        // voxels, of which roughly 1300 lie in the skipped shell, leaving about 4500.
        EXPECT_GT(compared, 4000);
    }
    EXPECT_EQ(last, images->mask(1)->maskImage());
}

TEST(MaskAnatomicalStructureTest, ExplicitMasksLieOnEachFramesGridAsTheNearestResamplingZeroBeyondTheSource)
{
    // A mask image whose voxels are all 1, a cube of 8 mm about the origin: beyond it the
    // frames read 0, not its edge voxels.
    ImageDescriptor d(PixelType::UnsignedByte, Eigen::Vector3i(4, 4, 4), 1);
    d.setSpacing(Eigen::Vector3d::Constant(2.0), true);
    auto cube = std::make_shared<SharedImage>(ImageDescriptorWorld(d, Eigen::Matrix4d::Identity()));
    auto& voxels = dynamic_cast<TypedImage<unsigned char>&>(*cube->mem());
    std::fill(voxels.pointer(), voxels.pointer() + voxels.size(), 1);
    // One corner voxel is cleared to break the symmetry of the cube; with ones throughout, a
    // flipped axis would go unnoticed.
    voxels.pointer()[0] = 0;
    cube->setDirtyMem();
    SharedImageSet maskImages;
    maskImages.add(cube);

    const std::unique_ptr<SharedImageSet> images = twoFrames();
    SharedImage* last = MaskAnatomicalStructure::attachMask(*images, maskImages, MaskAnatomicalStructure::Explicit);
    ASSERT_TRUE(last);
    // Maps a world position to a voxel index of the source cube, which lets the test work out the
    // nearest voxel on its own.
    const Eigen::Matrix4d cubeFromWorld = cube->descriptorWorld().worldToPixelMatrix();
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const auto* mask = dynamic_cast<const ExplicitMask*>(images->mask(i).get());
        ASSERT_TRUE(mask);
        const SharedImage& own = *mask->maskImage();
        // In this mode the mask has to be resampled onto the frame's grid, unlike the intensity
        // mask, which may keep a grid of its own.
        EXPECT_TRUE(own.descriptorWorld().isSpatiallyCompatible(images->get(i)->descriptorWorld()));
        EXPECT_EQ(own.descriptor().pixelType, PixelType::UnsignedByte);
        const std::vector<double> got = values(own);
        const std::vector<Eigen::Vector3d> centres = voxelCentres(own.descriptorWorld());
        int inside = 0;
        for (std::size_t v = 0; v < centres.size(); ++v)
        {
            const Eigen::Vector3d index = (cubeFromWorld * centres[v].homogeneous()).head<3>();
            // Along x, a centre at 3.9 mm has index 3.9 / 2 + 1.5 = 3.45 and rounds to 3, the last
            // voxel; one at 4.5 mm has index 3.75, rounds to 4 and lies beyond the cube, so 0 is
            // expected. Index (0, 0, 0) is the cleared corner.
            const Eigen::Vector3d nearest = index.array().round();
            const bool onCube = (nearest.array() >= 0).all() && (nearest.array() <= 3).all();
            const double expected = onCube && !nearest.isZero() ? 1.0 : 0.0;
            ASSERT_EQ(got[v], expected) << centres[v].transpose();
            inside += int(expected);
        }
        // The cube is 512 mm³: voxels of 3.4 and 1.7 mm³ give about 150 and 300 ones.
        EXPECT_GT(inside, 100);
        EXPECT_LT(inside, 400);
    }
    EXPECT_EQ(last, images->mask(1)->maskImage());

    // A frame on the mask's own grid takes the copy as it is.
    SharedImageSet sameGrid;
    sameGrid.add(std::make_shared<SharedImage>(cube->descriptorWorld()));
    SharedImage* copied = MaskAnatomicalStructure::attachMask(sameGrid, maskImages, MaskAnatomicalStructure::Explicit);
    ASSERT_TRUE(copied);
    // The frame gets an image of its own even when no resampling is needed, so a later change to
    // one does not reach the other.
    EXPECT_NE(copied, cube.get());
    EXPECT_EQ(values(*copied), values(*cube));
}

TEST(MaskAnatomicalStructureTest, ASecondRunReplacesEveryFramesMaskAndASetWithoutFramesGetsNone)
{
    const auto structure = structureWith(meshes(sphere(origin)));
    const std::unique_ptr<SharedImageSet> images = twoFrames();
    ASSERT_TRUE(MaskAnatomicalStructure::mask(*images, *structure, 0.0, MaskAnatomicalStructure::Intensity));
    // Holding the first masks by shared_ptr keeps them alive after they are replaced, so that the
    // address comparison is meaningful and first1 can still be queried below.
    const std::shared_ptr<Mask> first0 = images->mask(0), first1 = images->mask(1);
    // Any mode value other than Explicit attaches intensity masks.
    ASSERT_TRUE(MaskAnatomicalStructure::mask(*images, *structure, 3.0, MaskAnatomicalStructure::MaskAttachmentMode(7)));
    EXPECT_NE(images->mask(0), first0);
    EXPECT_NE(images->mask(1), first1);
    EXPECT_TRUE(dynamic_cast<const ExplicitIntensityMask*>(images->mask(1).get()));
    // The point is 12 mm from the centre, beyond the radius of 10 mm but within 10 + 3 = 13 mm.
    EXPECT_TRUE(images->mask(1)->contains({0, 0, 12})) << "the second mask reaches 3 mm beyond the sphere";
    EXPECT_FALSE(first1->contains({0, 0, 12}));

    SharedImageSet empty;
    ScopedLogCapture log;
    // With no frame there is no last mask image to return, so the result is null, and nothing is
    // logged about it.
    EXPECT_EQ(MaskAnatomicalStructure::mask(empty, *structure, 0.0, MaskAnatomicalStructure::Intensity), nullptr);
    EXPECT_TRUE(log.messages().empty());
    SharedImageSet noMaskImage;
    EXPECT_EQ(MaskAnatomicalStructure::attachMask(*images, noMaskImage, MaskAnatomicalStructure::Explicit), nullptr);
}

namespace
{
// The status and log of one run, kept after the algorithm has gone.
struct RunResult
{
    int status;
    std::vector<Log::Message> messages;
};

// Runs the algorithm as a host would, through its parameters. The capture starts only after these
// are set, so the messages are those of compute() alone.
RunResult compute(SharedImageSet& images, GenericASC& collection, const std::string& identifier, double threshold = 0.0)
{
    MaskAnatomicalStructure algorithm(images, collection);
    algorithm.identifier.setValue(identifier);
    algorithm.threshold.setValue(threshold);
    ScopedLogCapture log;
    algorithm.compute();
    return {algorithm.status(), log.messages()};
}

// Compares the complete log in order, so an extra message fails as well as a missing one.
void expectMessages(const RunResult& run, const std::vector<std::pair<int, std::string>>& expected)
{
    // A failed ASSERT returns from this helper only, which keeps the loop from indexing past the
    // messages; the calling test goes on.
    ASSERT_EQ(run.messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(run.messages[i].level, expected[i].first);
        EXPECT_EQ(run.messages[i].category, "");
        EXPECT_EQ(run.messages[i].text, expected[i].second);
    }
}
}    // namespace

TEST(MaskAnatomicalStructureTest, ParametersListTheIdentifiersAndStartAtTheFirst)
{
    GenericASC collection;
    collection.addAnatomicalStructure("L1", std::make_unique<GenericAnatomicalStructure>("L1"));
    // This identifier contains a comma itself and appears unescaped in the joined list of values
    // below.
    collection.addAnatomicalStructure("L2,3", std::make_unique<GenericAnatomicalStructure>("L2,3"));
    collection.addAnatomicalStructure("Revududu.Liver", std::make_unique<GenericAnatomicalStructure>("Revududu.Liver"));
    SharedImageSet images;
    const MaskAnatomicalStructure algorithm(images, collection);
    EXPECT_EQ(algorithm.identifier.value(), "L1");
    EXPECT_EQ(algorithm.identifier.attributes().at("values"), "L1,L2,3,Revududu.Liver");
    EXPECT_EQ(algorithm.identifier.type(), PropertiesDetail::Choice);
    EXPECT_EQ(algorithm.threshold.value(), 0.0);
    // The suffix is the only attribute; the permitted range is not among them and is enforced when
    // the algorithm runs.
    EXPECT_EQ(algorithm.threshold.attributes(), (std::map<std::string, std::string>{{"suffix", "mm"}}));

    GenericASC empty;
    // With no structure to start at, the identifier is empty.
    EXPECT_EQ(MaskAnatomicalStructure(images, empty).identifier.value(), "");
}

TEST(MaskAnatomicalStructureTest, ComputeReportsWhatItFoundAndMasksEveryFrame)
{
    GenericASC collection;
    // The surfaces leave a gap of 4 mm about the origin, which is why the origin must lie outside
    // the mask further down.
    collection.addAnatomicalStructure("two", structureWith(meshes(sphere({-12, 0, 0}), sphere({12, 0, 0}))));
    // A segmentation only: a block of voxels on its own grid.
    auto segmented = std::make_unique<GenericAnatomicalStructure>("segmented");
    ImageDescriptor d(PixelType::UnsignedByte, Eigen::Vector3i(6, 5, 4), 1);
    auto labels = std::make_shared<SharedImage>(ImageDescriptorWorld(d, Eigen::Matrix4d::Identity()));
    auto& voxels = dynamic_cast<TypedImage<unsigned char>&>(*labels->mem());
    // Every third of the 120 voxels is set, a pattern of 40 ones that any resampling would be
    // likely to disturb.
    for (std::size_t i = 0; i < voxels.size(); ++i)
        voxels.pointer()[i] = i % 3 == 0 ? 1 : 0;
    auto segmentation = std::make_unique<SharedImageSet>();
    segmentation->add(labels);
    segmented->images().set(Keys::Segmentation::key, std::move(segmentation));
    collection.addAnatomicalStructure("segmented", std::move(segmented));
    collection.addAnatomicalStructure("nothing", std::make_unique<GenericAnatomicalStructure>("nothing"));

    const std::unique_ptr<SharedImageSet> images = twoFrames();
    // The failing runs come first, while the frames have no mask yet, so that the null checks show
    // that a failed run attached nothing.
    const RunResult unknown = compute(*images, collection, "L4");
    EXPECT_EQ(unknown.status, Algorithm::Error);
    expectMessages(unknown, {{Log::Error, "Could not find anatomical structure with given identifier"}});
    EXPECT_EQ(images->mask(0), nullptr);

    const RunResult nothing = compute(*images, collection, "nothing");
    EXPECT_EQ(nothing.status, Algorithm::Error);
    // Both errors are expected: the first when no mesh is found, the second when there is no
    // segmentation to fall back on either.
    expectMessages(nothing, {{Log::Error, "Could not find mesh"},
                             {Log::Error, "Failed to compute mask: no mesh or label map available in the anatomical structure"}});
    EXPECT_EQ(images->mask(0), nullptr);
    EXPECT_EQ(images->mask(1), nullptr);

    const RunResult fromSegmentation = compute(*images, collection, "segmented");
    EXPECT_EQ(fromSegmentation.status, Algorithm::Success);
    // The missing mesh is logged as an error although the run succeeds with the segmentation, so
    // the log level alone does not tell whether a run failed.
    expectMessages(fromSegmentation, {{Log::Error, "Could not find mesh"}});
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(images->mask(i));
        const SharedImage& copy = *images->mask(i)->maskImage();
        EXPECT_NE(&copy, labels.get());
        // Equal lists mean that the mask has the 120 voxels of the segmentation and not the 5832
        // or 13728 of the frames: it keeps its own grid.
        EXPECT_EQ(values(copy), values(*labels)) << "the segmentation's voxels exactly";
    }

    const RunResult two = compute(*images, collection, "two");
    EXPECT_EQ(two.status, Algorithm::Success);
    expectMessages(two, {{Log::Warning, "Found more than one mesh, using first one"}});
    // (12, 0, 0) is the centre of the second mesh and (−12, 0, 0) that of the first.
    EXPECT_TRUE(images->mask(0)->contains({12, 0, 0})) << "the mask covers every mesh";
    EXPECT_TRUE(images->mask(1)->contains({-12, 0, 0}));
    EXPECT_FALSE(images->mask(1)->contains({0, 0, 0}));

    SharedImageSet noFrames;
    const RunResult empty = compute(noFrames, collection, "two");
    // Without frames no mask image comes back, which makes the status an error; the log holds just
    // the warning about the meshes.
    EXPECT_EQ(empty.status, Algorithm::Error);
    expectMessages(empty, {{Log::Warning, "Found more than one mesh, using first one"}});
}

// A threshold that no run can mean, or one whose distance grid would not fit, fails the run
// before any frame is masked, in one error naming it (not "no mesh or label map").
TEST(MaskAnatomicalStructureTest, ThresholdsOutsideTheRangeOrImplyingTooLargeAGridAreRefused)
{
    GenericASC collection;
    collection.addAnatomicalStructure("ball", structureWith(meshes(sphere(origin))));
    collection.addAnatomicalStructure("big", structureWith(meshes(sphere(origin, 300.0))));
    const std::string range = ", but it takes a number from -100 to 100";
    struct Case
    {
        const char* identifier;
        double threshold;
        // The expected start of the message. The text for the large grid goes on after it, so the
        // comparison below is by prefix.
        std::string error;
    };
    // NaN is a case of its own because each ordered comparison with it is false, so a check
    // written as "below the minimum or above the maximum" would let it through.
    const Case cases[] = {
        {"ball", std::nan(""), "the parameter \"threshold\" is nan" + range},
        {"ball", std::numeric_limits<double>::infinity(), "the parameter \"threshold\" is inf" + range},
        {"ball", -std::numeric_limits<double>::infinity(), "the parameter \"threshold\" is -inf" + range},
        {"ball", 1e9, "the parameter \"threshold\" is 1000000000" + range},
        {"ball", -100.5, "the parameter \"threshold\" is -100.5" + range},
        // About 760 voxels along each axis.
        {"big", 100.0, "\"threshold\" 100 mm implies a 1 mm mask grid for structure big of "},
    };
    // The frames are shared by all cases, so a mask attached by a refused run would be noticed in
    // that case and in those after it.
    const std::unique_ptr<SharedImageSet> images = twoFrames();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        const RunResult run = compute(*images, collection, c.identifier, c.threshold);
        EXPECT_EQ(run.status, Algorithm::Error);
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_TRUE(run.messages[0].text.starts_with(c.error)) << run.messages[0].text;
        EXPECT_EQ(images->mask(0), nullptr);
    }
    // The shrinking end of the range still runs.
    EXPECT_EQ(compute(*images, collection, "ball", -100.0).status, Algorithm::Success);
}

// The distance to a mesh on a wide grid takes long (a minute at the threshold's end of the
// range): it reports its slices as they are done, and a user's request to stop ends the run
// there, silently, with no frame masked.
TEST(MaskAnatomicalStructureTest, TheDistanceReportsItsSlicesAndStopsWhenAsked)
{
    GenericASC collection;
    collection.addAnatomicalStructure("ball", structureWith(meshes(sphere(origin))));
    const std::unique_ptr<SharedImageSet> images = twoFrames();
    // Finds the progress record of the distance by its description. If there is none, the
    // substitute has zero steps and counts as open, so the checks on it fail instead of reading
    // past the end.
    const auto distanceTask = [](const TestProgress& progress) {
        const auto& records = progress.records();
        const auto found = std::find_if(records.begin(), records.end(), [](const TestProgress::Record& record) {
            return record.description == "Computing the distance to the surface";
        });
        return found == records.end() ? TestProgress::Record{"none", 0, 0, true} : *found;
    };

    TestProgress progress;
    MaskAnatomicalStructure algorithm(*images, collection);
    // A threshold other than 0 is needed here: at 0 a single mesh is scan converted and no
    // distance is computed.
    algorithm.threshold.setValue(5.0);
    algorithm.setProgress(&progress);
    algorithm.compute();
    EXPECT_EQ(algorithm.status(), Algorithm::Success);
    // A 1 mm grid about the ball of 10 mm grown by 5 mm.
    const TestProgress::Record whole = distanceTask(progress);
    // The ball of 20 mm plus 5 mm on both sides needs about 30 slices of 1 mm, each of them a
    // step.
    EXPECT_GE(whole.steps, 30);
    EXPECT_EQ(whole.currentStep, whole.steps);
    EXPECT_FALSE(whole.open);
    // At least one poll for each slice, so that a request to stop is noticed within the work of
    // about a slice.
    EXPECT_GE(progress.polls(), whole.steps);

    // Stopped at the distance's first row done on the calling thread, or after the distance.
    const std::unique_ptr<SharedImageSet> stoppedImages = twoFrames();
    TestProgress stopping(1);
    MaskAnatomicalStructure stopped(*stoppedImages, collection);
    stopped.threshold.setValue(5.0);
    stopped.setProgress(&stopping);
    // The capture starts after the set-up, so the empty log below speaks for the stopped run: the
    // error status is the only sign of it.
    ScopedLogCapture log;
    stopped.compute();
    EXPECT_EQ(stopped.status(), Algorithm::Error);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(stoppedImages->mask(0), nullptr);
    EXPECT_EQ(stoppedImages->mask(1), nullptr);
}

TEST(MaskAnatomicalStructureTest, CreatedOnlyForExactlyAnImageSetAndACollection)
{
    GenericASC collection, other;
    collection.addAnatomicalStructure("L1", std::make_unique<GenericAnatomicalStructure>("L1"));
    SharedImageSet images, moreImages;
    struct Case
    {
        const char* what;
        DataList data;
        bool compatible;
    };
    // The order of the two elements does not matter, but their number and kinds do: a third
    // element or a second of the same kind rules the data out.
    const Case cases[] = {
        {"an image set and a collection", {&images, &collection}, true},
        {"a collection and an image set", {&collection, &images}, true},
        {"an image set alone", {&images}, false},
        {"a collection alone", {&collection}, false},
        {"two image sets", {&images, &moreImages}, false},
        {"two collections", {&collection, &other}, false},
        {"three elements", {&images, &collection, &other}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // With a null second argument the call only answers whether the data fit; with a pointer,
        // as below, it also creates the algorithm.
        EXPECT_EQ(MaskAnatomicalStructure::createCompatible(c.data, nullptr), c.compatible);
        Algorithm* made = nullptr;
        EXPECT_EQ(MaskAnatomicalStructure::createCompatible(c.data, &made), c.compatible);
        // Takes ownership before the next checks, so the algorithm is freed however they turn out.
        // For data that do not fit it holds null.
        const std::unique_ptr<Algorithm> owned(made);
        EXPECT_EQ(made != nullptr, c.compatible);
        // The cast of a null pointer gives null, so the cases that do not fit skip this block.
        if (auto* mask = dynamic_cast<MaskAnatomicalStructure*>(made))
        {
            // Holds for both orders of the input, so the elements are told apart by type and not
            // by position.
            EXPECT_EQ(&mask->images(), &images);
            EXPECT_EQ(&mask->collection(), &collection);
            EXPECT_EQ(mask->identifier.value(), "L1");
        }
    }
}
