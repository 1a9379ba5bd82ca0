/*
 * Checks a resampling node that reads a source image at the voxels of another grid: which source
 * voxel a target voxel gets, what happens beyond the source, and what the node reports, copies and
 * writes as shader text. One-row images hold values that give away their column, and grids are
 * shifted along x, so an expected list reads as the columns chosen. Values come from the node's
 * typed form, converted first and then evaluated; the GPU side is examined through strategies,
 * matrices and text.
 */
#include "imagemath/Array.h"
#include "imagemath/ChannelWiseScalar.h"
#include "imagemath/Operators.h"
#include "imagemath/ResampleTpl.h"

#include "tests/imagemath/TestImages.h"
#include "tests/imagemath/GpuComparison.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <limits>
#include <vector>

using namespace Revududu;
using namespace Revududu::ImageMath;
using internal::DeformationBinding;

namespace
{
using Resample = internal::ResampleTpl<Array<const SharedImage>, false>;
using Testing::assignByTypedLoop;

// Voxel x of a row image holds 10·x (+ channel).
std::shared_ptr<SharedImage> rowImage(int width, int channels = 1, PixelType type = PixelType::Float)
{
    std::shared_ptr<SharedImage> image;
    visitPixelType(type, [&]<class T>() {
        // Channels are interleaved: with 3 channels, element 5 is channel 2 of voxel 1 and holds
        // 12.
        image = TestImages::makeImage<T>(ImageDescriptor(type, Eigen::Vector3i(width, 1, 1), channels),
                                         [channels](std::size_t i) { return 10.0 * double(i / channels) + double(i % channels); });
        return true;
    });
    return image;
}

ImageDescriptorWorld rowGrid(int width, double x0, int channels = 1)
{
    // Voxel x lies at world x0 + x (spacing 1): the centred grid shifted.
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    // The translation places the centre of the grid, not voxel 0, which lies (width - 1) / 2
    // voxels before it. For width 5 and x0 = 0 it is 2, so voxel 0 lands at 0 and voxel 4 at 4. A
    // test that evaluates on another spacing must set the translation again.
    toWorld(0, 3) = x0 + 0.5 * double(width) - 0.5;
    return {ImageDescriptor(PixelType::UnsignedByte, Eigen::Vector3i(width, 1, 1), channels), toWorld};
}

// The values of a resampling node on its target grid, read with the node's typed form.
std::vector<double> resampled(const Resample& node, int width)
{
    // One conversion serves all voxels, which matters to the deformation test: it counts the
    // queries made per conversion.
    const auto typed = node.convertToMemImgExpr<float>();
    std::vector<double> values;
    for (int x = 0; x < width; ++x)
        values.push_back(typed.eval(0, Eigen::Vector4i(x, 0, 0, 0)));
    return values;
}

// A deformation that counts its point queries.
class CountingDeformation : public Deformation
{
public:
    // The shift of 1000 is far beyond the short rows used here: a node that applied it would read
    // the clamped last column everywhere, so the values would betray it.
    Eigen::Vector3d transformPoint(const Eigen::Vector3d& p) const override
    {
        ++queries;
        return p + Eigen::Vector3d(1000, 0, 0);
    }
    // A clone starts counting at zero, so queries made on a clone would not show in the original's
    // count.
    std::unique_ptr<Deformation> clone() const override { return std::make_unique<CountingDeformation>(); }
    mutable int queries = 0;
};
}    // namespace

TEST(ResampleTplTest, TheNearestSourceVoxelHalvesAwayFromZeroClampedToTheGrid)
{
    auto source = rowImage(5);
    // Target voxel x at world x·0.5 − 0.5 maps to source column x·0.5 − 0.5 (source at 0..4).
    ImageDescriptorWorld target = rowGrid(12, -0.5);
    // Halving the spacing moves the voxels towards the grid's centre, so the translation is
    // computed anew: -0.5 + 0.5 * 5.5 = 2.25 puts voxel 0 at -0.5 and voxel 11 at 5.
    target.spacing[0] = 0.5;
    target.matrixToWorld(0, 3) = -0.5 + 0.5 * (0.5 * 12 - 0.5);
    const Resample node(Array<const SharedImage>(*source), rowGrid(5, 0.0), target);
    // u = −0.5 → column 0 (−1 clamped); u = 0.5 → 1; u = 2.5 → column 3; u = 5 → clamped to 4.
    EXPECT_EQ(resampled(node, 12), (std::vector<double>{0, 0, 10, 10, 20, 20, 30, 30, 40, 40, 40, 40}));

    // A target placed at a position that is not a number reads the first column.
    ImageDescriptorWorld nowhere = rowGrid(3, 0.0);
    nowhere.matrixToWorld(0, 3) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(resampled(Resample(Array<const SharedImage>(*source), rowGrid(5, 0.0), nowhere), 3),
              std::vector<double>(3, 0.0));
}

TEST(ResampleTplTest, SettingsForTheGpuLeaveTheCpuValueAlone)
{
    auto source = rowImage(3);
    const ImageDescriptorWorld target = rowGrid(7, -2.0);
    const Array<const SharedImage> linearBorder(*source, false, MagFilter::Linear, Wrap::ClampToBorder,
                                                Eigen::Vector4f::Constant(99.0f));
    const Resample node(linearBorder, rowGrid(3, 0.0), target);
    // The target covers world -2 to 4 and the source 0 to 2, so two voxels on each side lie
    // outside. They repeat the edge values 0 and 20 instead of showing 99, because this node was
    // built without the border mode.
    EXPECT_EQ(resampled(node, 7), (std::vector<double>{0, 0, 0, 10, 20, 20, 20}));

    // A one-voxel source gives its voxel everywhere.
    auto single = rowImage(1);
    TestImages::elements<float>(*single)[0] = 7.0f;
    EXPECT_EQ(resampled(Resample(Array<const SharedImage>(*single), rowGrid(1, 3.0), target), 7), std::vector<double>(7, 7.0));
}

TEST(ResampleTplTest, TheBorderModeReadsTheBorderColourWhereTheNearestVoxelIsOutside)
{
    auto source = TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, Eigen::Vector3i(5, 1, 1), 2),
                                               [](std::size_t i) { return 10.0 * double(i / 2 + 1) + double(i % 2); });
    // Target voxel x maps to source column u = x·0.5 − 0.5, as above.
    ImageDescriptorWorld target = rowGrid(12, -0.5, 2);
    target.spacing[0] = 0.5;
    target.matrixToWorld(0, 3) = -0.5 + 0.5 * (0.5 * 12 - 0.5);
    const Array<const SharedImage> leaf(*source, false, MagFilter::Linear, Wrap::ClampToBorder,
                                        Eigen::Vector4f(-1, -2, 0, 0));
    const Resample node(leaf, rowGrid(5, 0.0, 2), target, std::nullopt, internal::OutsideSource::BorderColor);
    // u = −0.5 rounds to −1 and u = 4.5 to 5: outside, the border colour of each channel;
    // u = 2.5 reads column 3.
    for (const Resample& form : {node, Resample(node), node.convertToSharedImgExpr(3)})
    {
        // The mode has to survive both a copy and the per-frame form: a form that fell back to
        // clamping would give 10 instead of -1 at voxel 0.
        EXPECT_EQ(form.outsideSource(), internal::OutsideSource::BorderColor);
        const auto typed = form.convertToMemImgExpr<float>();
        std::vector<double> first, second;
        for (int x = 0; x < 12; ++x)
        {
            first.push_back(typed.eval(0, Eigen::Vector4i(x, 0, 0, 0)));
            double both[2];
            // One call fills both channels and must agree with eval on channel 0, outside the
            // source as well.
            typed.evalVoxel<2>(0, Eigen::Vector4i(x, 0, 0, 0), 2, both);
            second.push_back(both[1]);
            EXPECT_EQ(both[0], first.back());
        }
        EXPECT_EQ(first, (std::vector<double>{-1, 10, 20, 20, 30, 30, 40, 40, 50, 50, -1, -1}));
        EXPECT_EQ(second, (std::vector<double>{-2, 11, 21, 21, 31, 31, 41, 41, 51, 51, -2, -2}));
    }

    // A one-voxel source is inside within half a voxel of its centre only.
    auto single = rowImage(1);
    TestImages::elements<float>(*single)[0] = 7.0f;
    // No border colour is given, and the expected list shows it read as 0. Target voxels 2 and 4
    // are a whole voxel away from the source at world 3, hence already outside.
    const Resample one(Array<const SharedImage>(*single, false, MagFilter::Nearest, Wrap::ClampToBorder),
                       rowGrid(1, 3.0), rowGrid(7, 0.0), std::nullopt, internal::OutsideSource::BorderColor);
    EXPECT_EQ(resampled(one, 7), (std::vector<double>{0, 0, 0, 7, 0, 0, 0}));
}

TEST(ResampleTplTest, AnImageResampledOntoItsOwnGridIsUnchanged)
{
    ImageDescriptor d(PixelType::Short, Eigen::Vector3i(4, 3, 10), 2);
    d.spacing = Eigen::Vector3d(0.7, 1.3, 2.0);
    auto image = TestImages::makeImage<short>(d, [](std::size_t i) { return int(i % 101) - 50; });
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    // With a rotation and unequal spacings, the way to world and back may miss whole voxel
    // positions by a rounding error. Taking the nearest voxel absorbs it, so the comparison below
    // can be exact.
    toWorld.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    toWorld.block<3, 1>(0, 3) = Eigen::Vector3d(5, -7, 11);
    image->setMatrixToWorld(toWorld);
    auto out = TestImages::makeImage<short>(d, [](std::size_t) { return 0; });
    const Resample node(Array<const SharedImage>(*image), image->descriptorWorld(), image->descriptorWorld());
    assignByTypedLoop<short>(*out, node);
    EXPECT_EQ(TestImages::values<short>(*out), TestImages::values<short>(*image));
}

TEST(ResampleTplTest, ReportsTheTargetGridWithTheSourcesPixelsAndChannels)
{
    auto field = rowImage(4, 3, PixelType::Float);
    ImageDescriptorWorld target = rowGrid(6, 0.0);
    target.spacing = Eigen::Vector3d(2, 3, 4);
    const Resample node(Array<const SharedImage>(*field), field->descriptorWorld(), target);
    const ImageDescriptor d = node.imgDesc();
    EXPECT_EQ(d.pixelType, PixelType::Float);
    EXPECT_EQ(d.channels, 3);
    EXPECT_EQ(d.dimensions(), Eigen::Vector3i(6, 1, 1));
    EXPECT_EQ(d.spacing, Eigen::Vector3d(2, 3, 4));
    EXPECT_EQ(node.numImgs(), 1);

    SharedImageSet frames;
    for (int i = 0; i < 3; ++i)
        frames.add(rowImage(4));
    // One source grid is given for a set of three images: operandDesc still lists three entries,
    // while numImgs stays at 1.
    const internal::ResampleTpl<Array<SharedImageSet>, false> overSet(Array<SharedImageSet>(frames), rowGrid(4, 0), target);
    EXPECT_EQ(overSet.operandDesc().size(), 3u);
    EXPECT_EQ(overSet.numImgs(), 1);

    struct Case
    {
        PixelType type;
        int channels;
        DeviceStrategy expected;
    };
    // Int, UnsignedInt and Double appear with one channel, so their type alone keeps them on the
    // CPU. Float is kept there with five channels, more than the four components a texture texel
    // can hold.
    const Case cases[] = {
        {PixelType::Short, 3, DeviceStrategy::FollowData}, {PixelType::Int, 1, DeviceStrategy::CpuOnly},
        {PixelType::UnsignedInt, 1, DeviceStrategy::CpuOnly}, {PixelType::Double, 1, DeviceStrategy::CpuOnly},
        {PixelType::Float, 5, DeviceStrategy::CpuOnly},
    };
    for (const Case& c : cases)
    {
        auto image = rowImage(2, c.channels, c.type);
        const Resample r(Array<const SharedImage>(*image), image->descriptorWorld(), target);
        EXPECT_EQ(r.deviceStrategy(), c.expected) << int(c.type);
        EXPECT_EQ(r.convertToMemImgExpr<float>().deviceStrategy(), DeviceStrategy::CpuOnly);
    }
}

TEST(ResampleTplTest, DeformationsAreCarriedQueriedOnceAndNotApplied)
{
    auto source = rowImage(4);
    auto owner = rowImage(4);
    auto deformation = std::make_shared<CountingDeformation>();
    const ImageDescriptorWorld target = rowGrid(4, 0.0);
    // The binding refers to the owner image itself, as the address comparison below shows, so that
    // image must outlive the node.
    const Resample deformed(Array<const SharedImage>(*source), rowGrid(4, 0.0), target,
                            DeformationBinding(deformation, *owner));
    ASSERT_EQ(deformed.deformations().size(), 1u);
    EXPECT_EQ(deformed.deformations()[0], deformation);
    EXPECT_EQ(&deformed.sharedImagesForDeformation()[0].get(), owner.get());
    const Resample plain(Array<const SharedImage>(*source), rowGrid(4, 0.0), target);
    EXPECT_EQ(resampled(deformed, 4), resampled(plain, 4));
    // The count is 1 after four evaluated voxels, so the number of queries does not grow with the
    // grid.
    EXPECT_EQ(deformation->queries, 1);
    EXPECT_EQ(plain.convertToMemImgExpr<float>().deformations().size(), 0u);

    // One set and one empty handle: one query, both entries kept.
    const Resample mixed(Array<const SharedImage>(*source), {rowGrid(4, 0), rowGrid(4, 0)}, {target, target},
                         {deformation, nullptr}, {*owner, *owner});
    // No voxel is evaluated here, yet the count rises from 1 to 2: the conversion itself makes the
    // query, and it passes over the null handle.
    const auto typed = mixed.convertToMemImgExpr<float>();
    EXPECT_EQ(deformation->queries, 2);
    EXPECT_EQ(typed.deformations().size(), 2u);
}

TEST(ResampleTplTest, TheFrameFormTakesEachFramesGridsAndDeformation)
{
    auto source = rowImage(4);
    auto owner = rowImage(4);
    auto one = std::make_shared<CountingDeformation>();
    const Resample single(Array<const SharedImage>(*source), rowGrid(4, 0.0), rowGrid(6, 1.0),
                          DeformationBinding(one, *owner));
    // A single pair of grids and a single deformation serve whichever frame is asked for, even 5,
    // whereas the lists of three below run out.
    for (std::size_t frame : {0u, 1u, 5u})
    {
        const auto perFrame = single.convertToSharedImgExpr(frame);
        ASSERT_EQ(perFrame.deformations().size(), 1u);
        EXPECT_EQ(perFrame.deformations()[0], one);
        EXPECT_EQ(perFrame.resultDesc()[0], single.resultDesc()[0]);
    }

    std::vector<std::shared_ptr<Deformation>> three;
    std::vector<ImageDescriptorWorld> sources, targets;
    for (int i = 0; i < 3; ++i)
    {
        three.push_back(std::make_shared<CountingDeformation>());
        sources.push_back(rowGrid(4, double(i)));
        targets.push_back(rowGrid(5 + i, 0.0));
    }
    const Resample perImage(Array<const SharedImage>(*source), sources, targets, three, {*owner, *owner, *owner});
    const auto second = perImage.convertToSharedImgExpr(1);
    EXPECT_EQ(second.operandDesc()[0].matrixToWorld, sources[1].matrixToWorld);
    EXPECT_EQ(second.resultDesc()[0].width, 6);
    EXPECT_EQ(second.deformations()[0], three[1]);
    // Frame 3 is one past the three entries: the target grid falls back to the last one, hence the
    // width 7, but the deformation is dropped and not repeated.
    const auto fourth = perImage.convertToSharedImgExpr(3);
    EXPECT_EQ(fourth.resultDesc()[0].width, 7);
    EXPECT_TRUE(fourth.deformations().empty());
}

TEST(ResampleTplTest, ACopyRebuildsMatricesAndTheGpuFace)
{
    auto source = rowImage(4);
    const Resample node(Array<const SharedImage>(*source), rowGrid(4, 0.0), rowGrid(8, -2.0));
    (void)node.evalString(true);
    // The names given by evalString(true) stay with the original. The copy starts unnamed, and
    // evalString(false) below still finds the original's names, so copying does not disturb them.
    const Resample copy = node;
    EXPECT_EQ(copy.samplingMatrices(), node.samplingMatrices());
    EXPECT_EQ(copy.deviceStrategy(), node.deviceStrategy());
    EXPECT_TRUE(copy.initialised());
    EXPECT_EQ(copy.textureMatrix(), node.textureMatrix());
    EXPECT_EQ(copy.glslName(), "uninitialized");
    EXPECT_EQ(node.evalString(false), "texture(img0, (resample0 * vec4(texCoord, 1.0)).xyz).x");
    // Voxel x of the target (texture (x + 0.5)/8) is source voxel x − 2 (texture (x − 1.5)/4).
    const Eigen::Vector4d t = node.textureMatrix() * Eigen::Vector4d(4.5 / 8, 0.5, 0.5, 1);
    EXPECT_NEAR(t[0], 2.5 / 4, 1e-12);
}

TEST(ResampleTplTest, ProductsWithMatrixRowsSampleEveryChannel)
{
    auto field = rowImage(3, 3, PixelType::Double);
    auto out = TestImages::makeImage<double>(Eigen::Vector3i(5, 1, 1), 3);
    // The target runs from -1 to 3 over a source at 0 to 2, so columns 0, 0, 1, 2, 2 are read.
    // Column 1 holds 10, 11, 12, which the factors 1, 2, 3 turn into 10, 22, 36.
    const Resample sampled(Array<const SharedImage>(*field), rowGrid(3, 0.0, 3), rowGrid(5, -1.0));
    assignByTypedLoop<double>(*out, sampled * ChannelWiseScalar<double, 3>(Eigen::Vector3d(1, 2, 3)));
    EXPECT_EQ(TestImages::values<double>(*out),
              (std::vector<double>{0, 2, 6, 0, 2, 6, 10, 22, 36, 20, 42, 66, 20, 42, 66}));
}
