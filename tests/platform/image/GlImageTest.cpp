#include "platform/gl/Texture3D.h"
#include "platform/image/GlImage.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"
#include "tests/support/GlExpectations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Revududu;

namespace
{
// Small values that every element type, half floats included, holds exactly.
template <class T>
void fillTyped(MemImage& image)
{
    // The reference cast throws std::bad_cast if the image does not hold elements of type T, so a
    // wrong pairing in labelled fails the test.
    auto& typed = dynamic_cast<TypedImage<T>&>(image);
    // Values repeat after 50 elements. Signed integers run from −20 to 29, floating types from −20
    // to 4.5 in steps of 0.5, and unsigned types from 0 to 49. Element 7 is −13 as short, −16.5 as
    // float and 7 as unsigned short.
    for (std::size_t i = 0; i < typed.size(); ++i)
        typed.pointer()[i] = std::is_signed_v<T> ? T(double(i % 50) * (std::is_integral_v<T> ? 1.0 : 0.5) - 20.0)
                                                 : T(i % 50);
}

std::unique_ptr<MemImage> labelled(const ImageDescriptor& d)
{
    std::unique_ptr<MemImage> image = MemImage::create(d);
    switch (d.pixelType)
    {
        case PixelType::Byte: fillTyped<char>(*image); break;
        case PixelType::UnsignedByte: fillTyped<unsigned char>(*image); break;
        case PixelType::Short: fillTyped<short>(*image); break;
        case PixelType::UnsignedShort: fillTyped<unsigned short>(*image); break;
        case PixelType::Int: fillTyped<int>(*image); break;
        case PixelType::UnsignedInt: fillTyped<unsigned int>(*image); break;
        case PixelType::Float:
        // Half-float images keep float elements in memory, so both types are filled alike.
        case PixelType::HalfFloat: fillTyped<float>(*image); break;
        case PixelType::Double: fillTyped<double>(*image); break;
    }
    return image;
}

std::vector<unsigned char> bytesOf(const MemImage& image)
{
    const auto* b = static_cast<const unsigned char*>(image.data());
    return {b, b + image.descriptor().numberOfElements() * bytesPerElement(image.pixelType())};
}

class GlImageTest : public testing::TestWithParam<PixelType>
{
};
}    // namespace

TEST_P(GlImageTest, ASharedImageMadeFromAGlImageHasItsTexelsAsMemoryCopy)
{
    // A row has 3 voxels of 3 channels, which is 9 bytes for the byte types. That is no multiple
    // of OpenGL's default row alignment of 4, so padding mistakes in a transfer would shift the
    // values.
    const ImageDescriptor d(GetParam(), Eigen::Vector3i(3, 4, 5), 3);
    const std::unique_ptr<MemImage> values = labelled(d);

    auto blank = std::make_shared<GlImage>(d);
    EXPECT_EQ(blank->texture() != nullptr, Testing::glTurnedOn());
    EXPECT_EQ(blank->standIn() == nullptr, Testing::glTurnedOn());
    SharedImage fromBlank(blank);
    ASSERT_TRUE(fromBlank.mem());
    EXPECT_EQ(fromBlank.mem()->descriptor(), d);
    EXPECT_EQ(bytesOf(*fromBlank.mem()), std::vector<unsigned char>(bytesOf(*values).size(), 0));

    SharedImage fromData(std::make_shared<GlImage>(d, values->data()));
    ASSERT_TRUE(fromData.mem());
    EXPECT_EQ(bytesOf(*fromData.mem()), bytesOf(*values));

    auto uploaded = std::make_shared<GlImage>(d);
    ASSERT_TRUE(uploaded->upload(*values));
    SharedImage fromUpload(uploaded);
    ASSERT_TRUE(fromUpload.mem());
    EXPECT_EQ(bytesOf(*fromUpload.mem()), bytesOf(*values));
}

INSTANTIATE_TEST_SUITE_P(PixelTypes, GlImageTest,
                         testing::Values(PixelType::Byte, PixelType::UnsignedByte, PixelType::Short,
                                         PixelType::UnsignedShort, PixelType::Int, PixelType::UnsignedInt,
                                         PixelType::Float, PixelType::Double, PixelType::HalfFloat),
                         [](const testing::TestParamInfo<PixelType>& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores, so the numeric code of the type is used.
                             return "type" + std::to_string(int(info.param));
                         });

TEST(GlImageTest, ALayoutNoTextureHoldsStaysInMemory)
{
    const ImageDescriptor d(PixelType::Float, Eigen::Vector3i(2, 2, 2), 5);
    const std::unique_ptr<MemImage> values = labelled(d);
    GlImage image(d, values->data());
    EXPECT_FALSE(image.texture());
    ASSERT_TRUE(image.standIn());
    EXPECT_EQ(bytesOf(*image.download()), bytesOf(*values));
    // A memory image of another layout is neither read nor written.
    const std::unique_ptr<MemImage> other = labelled(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 2, 2), 4));
    EXPECT_FALSE(image.upload(*other));
    EXPECT_FALSE(image.download(*other));
}

TEST(GlImageTest, EachCopyIsRefreshedFromTheOneLastChanged)
{
    // With 24 elements the fill does not repeat: element i holds i, and neither 777 nor 4242
    // occurs in it.
    const ImageDescriptor d(PixelType::UnsignedShort, Eigen::Vector3i(4, 3, 2), 1);
    std::shared_ptr<MemImage> mem = labelled(d);
    SharedImage image(mem);
    EXPECT_FALSE(image.hasGl());
    const std::shared_ptr<GlImage> gl = image.gl();
    ASSERT_TRUE(gl);
    EXPECT_EQ(bytesOf(*gl->download()), bytesOf(*mem));

    // The memory copy changes: the GPU copy follows when next asked for.
    static_cast<TypedImage<unsigned short>&>(*mem).pointer()[5] = 777;
    // The write above went through a raw pointer, which the image cannot notice. Without this call
    // gl() would have no reason to refresh the GPU copy.
    image.setDirtyMem();
    EXPECT_EQ(image.gl(), gl);
    EXPECT_EQ(dynamic_cast<TypedImage<unsigned short>&>(*gl->download()).pointer()[5], 777);

    // The GPU copy changes: the memory copy handed out before sees it when next asked for.
    const std::unique_ptr<MemImage> changed = labelled(d);
    static_cast<TypedImage<unsigned short>&>(*changed).pointer()[0] = 4242;
    ASSERT_TRUE(gl->upload(*changed));
    image.setDirtyGl();
    // The refresh writes into the existing memory image, so pointers handed out earlier stay
    // valid. Element 5 is 5 again because the upload replaced the whole content, including the
    // 777.
    EXPECT_EQ(image.sharedMem(), mem);
    EXPECT_EQ(static_cast<TypedImage<unsigned short>&>(*mem).pointer()[0], 4242);
    EXPECT_EQ(static_cast<TypedImage<unsigned short>&>(*mem).pointer()[5], 5);
}

TEST(GlImageTest, AReaderOfAConstImageRefreshesItsGpuCopyButMakesNone)
{
    const ImageDescriptor d(PixelType::UnsignedShort, Eigen::Vector3i(4, 3, 2), 1);
    std::shared_ptr<MemImage> mem = labelled(d);
    SharedImage image(mem);
    const SharedImage& reader = image;
    // Through a const image syncGl returns null as long as no GPU copy exists; gl() on the
    // non-const image is what creates one.
    EXPECT_FALSE(reader.syncGl());
    EXPECT_FALSE(image.hasGl());

    const std::shared_ptr<GlImage> gl = image.gl();
    static_cast<TypedImage<unsigned short>&>(*mem).pointer()[5] = 777;
    image.setDirtyMem();
    EXPECT_EQ(reader.syncGl(), gl);
    EXPECT_EQ(dynamic_cast<TypedImage<unsigned short>&>(*gl->download()).pointer()[5], 777);
}
