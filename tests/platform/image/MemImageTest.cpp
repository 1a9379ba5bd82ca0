/*
 * Checks that the factory picks the element type that belongs to a pixel type, and that a typed
 * image corrects its pixel type and clones its voxels. A table pairs the pixel types with the
 * expected class, which is compared through run-time type information.
 */
#include "platform/image/TypedImage.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace Revududu;

TEST(MemImageTest, CreateMakesAZeroFilledImageOfThePixelTypesElementType)
{
    struct Case
    {
        PixelType type;
        // type_info objects cannot be copied, so the table refers to them; they live until the
        // program ends.
        const std::type_info& image;
    };
    const Case cases[] = {
        {PixelType::Byte, typeid(TypedImage<char>)},
        {PixelType::UnsignedByte, typeid(TypedImage<unsigned char>)},
        {PixelType::Short, typeid(TypedImage<short>)},
        {PixelType::UnsignedShort, typeid(TypedImage<unsigned short>)},
        {PixelType::Int, typeid(TypedImage<int>)},
        {PixelType::UnsignedInt, typeid(TypedImage<unsigned int>)},
        {PixelType::Float, typeid(TypedImage<float>)},
        {PixelType::HalfFloat, typeid(TypedImage<float>)},
        {PixelType::Double, typeid(TypedImage<double>)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        const std::unique_ptr<MemImage> image = MemImage::create(ImageDescriptor(c.type, Eigen::Vector3i(3, 2, 2), 2));
        ASSERT_TRUE(image);
        // typeid applied to a reference to a polymorphic object gives the class of the object
        // itself, not MemImage.
        const MemImage& ref = *image;
        EXPECT_EQ(typeid(ref), c.image);
        EXPECT_EQ(image->pixelType(), c.type);    // half-float images keep their code
        const auto* bytes = static_cast<const unsigned char*>(image->data());
        const std::size_t size = image->descriptor().numberOfElements();
        // 3·2·2 voxels of 2 channels make 24 elements.
        ASSERT_EQ(size, 24u);
        EXPECT_TRUE(std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; }));
    }
    // For a code it does not know, create returns null instead of throwing.
    EXPECT_FALSE(MemImage::create(ImageDescriptor(static_cast<PixelType>(5127), Eigen::Vector3i::Ones())));
}

TEST(MemImageTest, ATypedImageTakesItsElementTypesPixelTypeAndClonesIndependently)
{
    // The descriptor asks for Float, but the element type wins and the stored pixel type becomes
    // Short.
    TypedImage<short> image(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 1, 1)));
    EXPECT_EQ(image.pixelType(), PixelType::Short);
    image.pointer()[1] = 7;
    const std::unique_ptr<MemImage> copy = image.clone();
    // This write comes after the clone, which must therefore still hold 7.
    image.pointer()[1] = 8;
    EXPECT_EQ(static_cast<const short*>(copy->data())[1], 7);
}
