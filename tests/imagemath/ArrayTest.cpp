/*
 * Array leaves are inspected without running an assignment: their device strategy, sampling
 * settings, GLSL names and the narrower leaves they convert to. A leaf over a set yields a leaf
 * over one frame's image, and that yields a typed leaf pointing at the memory image's elements,
 * with the settings carried along. Leaves refer to images without owning them, so the images must
 * outlive them. Where an index or element type does not fit, the result is a leaf with a null
 * image, not an exception.
 */
#include "imagemath/Array.h"

#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
// Linear and ClampToBorder differ from a new leaf's settings, and the four border components
// differ from each other, so a dropped setting or swapped component shows up.
const internal::ArraySettings customSettings{true, MagFilter::Linear, Wrap::ClampToBorder,
                                             Eigen::Vector4f(0.1f, 0.2f, 0.3f, 0.4f)};

void expectCustomSettings(const internal::ArraySettings& s)
{
    EXPECT_TRUE(s.raw);
    EXPECT_EQ(s.magFilter, MagFilter::Linear);
    EXPECT_EQ(s.wrap, Wrap::ClampToBorder);
    EXPECT_EQ(s.borderColor, customSettings.borderColor);
}
}    // namespace

TEST(ArrayTest, SharedLeavesTakeTheirStrategyFromTheImage)
{
    auto rgba = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 2), 4);
    auto five = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 2), 5);
    auto ints = TestImages::makeImage<int>(Eigen::Vector3i(2, 2, 2), 1);
    // A texture holds at most four channels, so the four-channel float image can follow its data
    // to the GPU, while five channels, or 32-bit integers, tie a leaf to the CPU.
    EXPECT_EQ(Array<SharedImage>(*rgba).deviceStrategy(), DeviceStrategy::FollowData);
    EXPECT_EQ(Array<SharedImage>(*five).deviceStrategy(), DeviceStrategy::CpuOnly);
    EXPECT_EQ(Array<const SharedImage>(*ints).deviceStrategy(), DeviceStrategy::CpuOnly);
    EXPECT_EQ(Array<SharedImage>(*rgba).imgDesc(), rgba->descriptor());
    EXPECT_EQ(Array<SharedImage>(*rgba).numImgs(), 1);
}

TEST(ArrayTest, TheTypedFormReadsTheSameMemoryImageWithTheLeafsSettings)
{
    auto image = TestImages::makeImage<float>(Eigen::Vector3i(2, 1, 1));
    const Array<SharedImage> leaf(image.get(), customSettings);
    const auto typed = leaf.convertToMemImgExpr<float>();
    // The const outside comes from the const auto variable; the image type inside stays non-const
    // because the leaf was made over a mutable SharedImage.
    static_assert(std::is_same_v<decltype(typed), const Array<TypedImage<float>, float, false>>);
    EXPECT_EQ(typed.image(), image->mem());
    // The typed leaf points straight at the image's own elements; nothing is copied or converted.
    EXPECT_EQ(typed.data(), TestImages::elements<float>(*image));
    EXPECT_EQ(typed.glslName(), "uninitialized");
    EXPECT_EQ(typed.deviceStrategy(), DeviceStrategy::CpuOnly);
    expectCustomSettings(typed.settings());

    // Another element type than the memory image's: a leaf without image.
    const auto wrongType = leaf.convertToMemImgExpr<short>();
    // Asking for the wrong element type converts no pixels. Both pointers are null, so they have
    // to be checked before use.
    EXPECT_EQ(wrongType.image(), nullptr);
    EXPECT_EQ(wrongType.data(), nullptr);

    const auto readOnly = Array<const SharedImage>(*image).convertToMemImgExpr<float>();
    // Constness moves inward: a leaf over a const SharedImage gives a typed leaf over a const
    // TypedImage.
    static_assert(std::is_same_v<decltype(readOnly), const Array<const TypedImage<float>, float, false>>);
}

TEST(ArrayTest, AnUnsignedCharLeafAlwaysConvertsToUnsignedChar)
{
    auto bytes = TestImages::makeImage<unsigned char>(Eigen::Vector3i(2, 1, 1));
    const Array<SharedImage, unsigned char> leaf(*bytes);
    const auto asked = leaf.convertToMemImgExpr<float>();
    // The leaf's own second template argument wins over the requested float, so code asking for
    // one type may receive another and must use the type it gets.
    static_assert(std::is_same_v<decltype(asked), const Array<TypedImage<unsigned char>, unsigned char, false>>);
    EXPECT_EQ(asked.image(), bytes->mem());
    const auto other = leaf.convertToMemImgExpr<int>();
    static_assert(std::is_same_v<decltype(other), const Array<TypedImage<unsigned char>, unsigned char, false>>);
}

TEST(ArrayTest, ACopyRefersToTheSameImageAndIsUnnamedAgain)
{
    auto image = TestImages::makeImage<float>(Eigen::Vector3i(2, 1, 1));
    const Array<SharedImage> leaf(image.get(), customSettings);
    // Evaluating has a side effect even on a const leaf: it is named here, which the next check
    // relies on. One channel gives the .x at the end.
    EXPECT_EQ(leaf.evalString(true), "texture(img0, texCoord).x");
    EXPECT_EQ(leaf.glslName(), "img0");

    const Array<SharedImage> copy(leaf);
    // A name belongs to the tree it was assigned in. A copy that kept img0 could clash with
    // another image's sampler once placed in a different tree.
    EXPECT_EQ(copy.glslName(), "uninitialized");
    EXPECT_EQ(copy.image(), image.get());
    EXPECT_EQ(copy.deviceStrategy(), DeviceStrategy::FollowData);
    expectCustomSettings(copy.settings());
}

TEST(ArrayTest, LeavesOverOneImageShareOneSampler)
{
    auto a = TestImages::makeImage<float>(Eigen::Vector3i(2, 1, 1));
    auto b = TestImages::makeImage<float>(Eigen::Vector3i(2, 1, 1));
    const Array<SharedImage> first(*a);
    const Array<SharedImage> second(*b);
    const Array<const SharedImage> again(*a);
    // Both maps are passed to every call: the tags recognise an image met before, and the counters
    // supply the next number. Fresh maps per leaf would name all three x_img0.
    internal::TaggingMap tags;
    internal::CounterMap counters;
    // The casts give the list a single element type, as the third leaf is over a const SharedImage
    // and thus of another class.
    for (const internal::GlExprInterface* leaf : {static_cast<const internal::GlExprInterface*>(&first),
                                                   static_cast<const internal::GlExprInterface*>(&second),
                                                   static_cast<const internal::GlExprInterface*>(&again)})
        leaf->tagAndAssignNames(tags, counters, "x_");
    // The image decides the name, not the leaf: the third leaf reads a again and gets x_img0,
    // although its constness differs.
    EXPECT_EQ(first.glslName(), "x_img0");
    EXPECT_EQ(second.glslName(), "x_img1");
    EXPECT_EQ(again.glslName(), "x_img0");

    std::string uniforms;
    first.getUniformDefinitionList(uniforms, {}, "");
    second.getUniformDefinitionList(uniforms, {}, "");
    // This adds nothing, since x_img0 is already in the text; GLSL does not allow the same uniform
    // to be declared twice in one shader.
    again.getUniformDefinitionList(uniforms, {}, "");
    EXPECT_EQ(uniforms, "uniform sampler3D x_img0;\nuniform sampler3D x_img1;\n");
    EXPECT_TRUE(first.children().empty());
    EXPECT_EQ(&first.exprInterface(), static_cast<const ExprInterface*>(&first));
}

TEST(ArrayTest, SamplingSettingsReportWhetherTheyChanged)
{
    auto image = TestImages::makeImage<float>(Eigen::Vector3i(2, 1, 1));
    Array<SharedImage> leaf(*image);
    // The setters are called through the interface, and leaf.settings() then shows that they
    // reached the same object.
    internal::GlExprInterface& gl = leaf;
    EXPECT_TRUE(gl.setWrap(Wrap::ClampToBorder));
    EXPECT_EQ(leaf.settings().wrap, Wrap::ClampToBorder);
    // Repeating the current value returns false, so a caller can tell a real change from a repeat.
    EXPECT_FALSE(gl.setWrap(Wrap::ClampToBorder));
    EXPECT_TRUE(gl.setMagFilter(MagFilter::Linear));
    EXPECT_FALSE(gl.setMagFilter(MagFilter::Linear));
}

TEST(ArrayTest, TheFrameLeafOfAnImageSet)
{
    SharedImageSet one;
    one.add(TestImages::makeImage<float>(Eigen::Vector3i(2, 1, 1)));
    const Array<SharedImageSet> single(one, true, MagFilter::Linear, Wrap::ClampToBorder, customSettings.borderColor);
    // With one image every index leads to image 0, even 5, which lets a single image serve as
    // operand for a longer set.
    for (std::size_t frame : {0u, 1u, 5u})
    {
        const Array<SharedImage> leaf = single.convertToSharedImgExpr(frame);
        EXPECT_EQ(leaf.image(), one.get(0));
        expectCustomSettings(leaf.settings());
    }

    SharedImageSet three;
    three.add(TestImages::makeImage<float>(Eigen::Vector3i(2, 1, 1)));
    three.add(TestImages::makeImage<float>(Eigen::Vector3i(2, 1, 1)));
    // The integer frame makes the set mixed, so the strategy of the whole set and that of one
    // frame can differ.
    three.add(TestImages::makeImage<int>(Eigen::Vector3i(2, 1, 1)));
    const Array<SharedImageSet> set(three);
    EXPECT_EQ(set.numImgs(), 3);
    EXPECT_EQ(set.deviceStrategy(), DeviceStrategy::FollowData);    // from image 0, the current one
    const Array<SharedImage> third = set.convertToSharedImgExpr(2);
    EXPECT_EQ(third.image(), three.get(2));
    // A frame's leaf takes its strategy from its own image, not from the set's current one, which
    // still says FollowData.
    EXPECT_EQ(third.deviceStrategy(), DeviceStrategy::CpuOnly);
    // With more than one image there is no fallback to image 0: index 3 is past the last of three
    // and gives a null image.
    EXPECT_EQ(set.convertToSharedImgExpr(3).image(), nullptr);

    three.setFocus(2);
    // Moving the focus changes which image a new leaf over the set answers for: strategy and
    // descriptor now come from the integer image 2.
    EXPECT_EQ(Array<SharedImageSet>(three).deviceStrategy(), DeviceStrategy::CpuOnly);
    EXPECT_EQ(Array<SharedImageSet>(three).imgDesc().pixelType, PixelType::Int);
}
