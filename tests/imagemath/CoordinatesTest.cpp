/*
 * Tests an expression whose value at a voxel is that voxel's position, in world, centred, scaled
 * or index form, or the value of a plane there. It needs only a grid and its placement, not pixel
 * data. coordinatesOf builds it from a descriptor and a matrix, and channelsAt reads it through
 * both typed evaluation routes and requires them to agree. The last test compares the shader's
 * matrix with these CPU values and checks the uniform that carries it.
 */
#include "imagemath/Array.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/Coordinates.h"

#include "tests/imagemath/TestImages.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
using SharedCoordinates = Coordinates<const SharedImage>;

// Makes coordinates for a single grid, so each list has one entry. toWorld has to be invertible
// because its inverse is passed along. The vector matters when projection is set.
SharedCoordinates coordinatesOf(const ImageDescriptor& d, const Eigen::Matrix4d& toWorld, CoordinateType kind,
                                bool projection = false, const Eigen::Vector4d& vector = Eigen::Vector4d::Zero())
{
    return SharedCoordinates({d}, {toWorld}, {toWorld.inverse()}, vector, projection, kind);
}

// The typed form's value element by element and, for the same voxel, all channels at once.
std::vector<double> channelsAt(const SharedCoordinates& coordinates, const Eigen::Vector3i& voxel, int channels)
{
    const auto typed = coordinates.convertToMemImgExpr<float>();
    // byVoxel is sized beforehand because evalVoxel writes through a raw pointer, one double per
    // channel.
    std::vector<double> elementwise, byVoxel(std::size_t(channels), 0.0);
    for (int c = 0; c < channels; ++c)
        elementwise.push_back(typed.eval(0, Eigen::Vector4i(voxel[0], voxel[1], voxel[2], c)));
    typed.evalVoxel<0>(0, Eigen::Vector4i(voxel[0], voxel[1], voxel[2], 0), channels, byVoxel.data());
    EXPECT_EQ(elementwise, byVoxel);
    return elementwise;
}
}    // namespace

TEST(CoordinatesTest, EachKindGivesTheVoxelCentresPosition)
{
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i(5, 4, 3), 3);
    d.spacing = Eigen::Vector3d(1.0, 2.0, 0.5);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    // A quarter turn about z, (x, y, z) to (-y, x, z), followed by the shift. The centred point
    // (2, -1, 0.5) becomes (1, 2, 0.5) and then (11, 22, 30.5).
    toWorld.topLeftCorner<3, 3>() << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    toWorld.block<3, 1>(0, 3) = Eigen::Vector3d(10, 20, 30);
    // Voxel (4, 1, 2): centred (2, −1, 0.5).
    const Eigen::Vector3i voxel(4, 1, 2);
    struct Case
    {
        CoordinateType kind;
        std::vector<double> expected;
    };
    // Centred x is (4 + 0.5 - 5/2)·1 = 2. Scaled coordinates count from the grid's corner, so y is
    // (1 + 0.5)·2 = 3. The fourth channel is the homogeneous 1. A kind outside the listed ones,
    // here 7, gives world coordinates.
    const Case cases[] = {
        {CoordinateType::World, {11, 22, 30.5, 1}},
        {CoordinateType::CentredMillimetres, {2, -1, 0.5, 1}},
        {CoordinateType::Scaled, {4.5, 3, 1.25, 1}},
        {CoordinateType::Index, {4, 1, 2, 1}},
        {CoordinateType(7), {11, 22, 30.5, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(channelsAt(coordinatesOf(d, toWorld, c.kind), voxel, 4), c.expected);
    }
    // Five voxels of 1 mm: −2, 0 and 2 mm at the ends and the middle.
    ImageDescriptor line(PixelType::Float, Eigen::Vector3i(5, 1, 1), 3);
    const auto centred = coordinatesOf(line, Eigen::Matrix4d::Identity(), CoordinateType::CentredMillimetres);
    EXPECT_EQ(channelsAt(centred, Eigen::Vector3i(0, 0, 0), 1)[0], -2.0);
    EXPECT_EQ(channelsAt(centred, Eigen::Vector3i(2, 0, 0), 1)[0], 0.0);
    EXPECT_EQ(channelsAt(centred, Eigen::Vector3i(4, 0, 0), 1)[0], 2.0);
    // With an identity placement world and centred coordinates agree.
    EXPECT_EQ(channelsAt(coordinatesOf(d, Eigen::Matrix4d::Identity(), CoordinateType::World), voxel, 3),
              channelsAt(coordinatesOf(d, Eigen::Matrix4d::Identity(), CoordinateType::CentredMillimetres), voxel, 3));
    // Row 7 lies outside the four rows of the grid and is reported as it is, not clamped. Channels
    // from the fourth on read 1.
    EXPECT_EQ(channelsAt(coordinatesOf(d, toWorld, CoordinateType::Index), Eigen::Vector3i(4, 7, 2), 6),
              (std::vector<double>{4, 7, 2, 1, 1, 1}));
}

TEST(CoordinatesTest, ProjectiveMatricesAreNotDividedAndProjectionsFillEveryChannel)
{
    const ImageDescriptor d(PixelType::Float, Eigen::Vector3i(2, 2, 2), 3);
    Eigen::Matrix4d projective = Eigen::Matrix4d::Identity();
    // At that voxel the homogeneous component is 1 + 0.5·0.5 = 1.25. A division by it would turn
    // 0.5 into 0.4.
    projective(3, 0) = 0.5;
    // Voxel (1, 1, 1) is at (0.5, 0.5, 0.5).
    EXPECT_EQ(channelsAt(coordinatesOf(d, projective, CoordinateType::World), Eigen::Vector3i(1, 1, 1), 3),
              (std::vector<double>{0.5, 0.5, 0.5}));

    // The plane x + 2y − z = 1 evaluated at the voxel's world position.
    Eigen::Matrix4d shifted = Eigen::Matrix4d::Identity();
    shifted(0, 3) = 3.0;
    // The world position is (3.5, 0.5, 0.5), so the plane gives 3.5 + 2·0.5 - 0.5 - 1 = 3,
    // repeated in each channel.
    const auto plane = coordinatesOf(d, shifted, CoordinateType::World, true, Eigen::Vector4d(1, 2, -1, -1));
    EXPECT_EQ(channelsAt(plane, Eigen::Vector3i(1, 1, 1), 4), std::vector<double>(4, 3.0));
}

TEST(CoordinatesTest, MadeFromAnImageTheyDescribeItsGridInEveryForm)
{
    ImageDescriptor d(PixelType::UnsignedShort, Eigen::Vector3i(4, 3, 2), 1);
    d.spacing = Eigen::Vector3d(2, 2, 2);
    SharedImage image(std::shared_ptr<MemImage>(MemImage::create(d)));
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.block<3, 1>(0, 3) = Eigen::Vector3d(1, 2, 3);
    image.setMatrixToWorld(toWorld);

    // Channel count and pixel type belong to the coordinates, three and Double, and do not follow
    // the one-channel UnsignedShort image.
    const auto coordinates = makeCoordinates(image, CoordinateType::World);
    EXPECT_EQ(coordinates.imgDesc().channels, 3);
    EXPECT_EQ(coordinates.imgDesc().dimensions(), d.dimensions());
    EXPECT_EQ(coordinates.imgDesc().pixelType, PixelType::Double);
    EXPECT_EQ(coordinates.numImgs(), 1);
    EXPECT_EQ(coordinates.deviceStrategy(), DeviceStrategy::FollowData);
    EXPECT_TRUE(coordinates.imageToWorldMatrices()[0].isApprox(toWorld));
    EXPECT_EQ(coordinates.stepVector(), d.spacing);
    // x = 0 of four 2 mm voxels is at −3 mm, then placed.
    EXPECT_EQ(channelsAt(coordinates, Eigen::Vector3i(0, 0, 0), 3), (std::vector<double>{-2, 0, 2}));

    (void)coordinates.evalString(true);
    // Converted after evalString has named the original: the typed form starts without a name,
    // while a plain copy keeps it.
    const auto typed = coordinates.convertToMemImgExpr<float>();
    static_assert(std::is_same_v<decltype(typed), const Coordinates<const TypedImage<float>>>);
    EXPECT_EQ(typed.glslName(), "uninitialized");
    EXPECT_EQ(typed.descriptors(), coordinates.descriptors());
    EXPECT_EQ(typed.kind(), coordinates.kind());
    EXPECT_EQ(coordinates.glslName(), "coordinates0");
    EXPECT_EQ(SharedCoordinates(coordinates).glslName(), "coordinates0");
}

TEST(CoordinatesTest, SeveralGridsCountAsImagesButTheFirstServesEveryFrame)
{
    const ImageDescriptor first(PixelType::Float, Eigen::Vector3i(2, 1, 1), 3);
    const ImageDescriptor second(PixelType::Float, Eigen::Vector3i(8, 1, 1), 3);
    Eigen::Matrix4d moved = Eigen::Matrix4d::Identity();
    moved(0, 3) = 100.0;
    const SharedCoordinates two({first, second}, {Eigen::Matrix4d::Identity(), moved}, {moved, moved},
                                Eigen::Vector4d::Zero(), false, CoordinateType::World);
    EXPECT_EQ(two.numImgs(), 2);
    EXPECT_EQ(two.imgDesc(), first);
    // Frame 1 still uses the first grid: (0 + 0.5 - 2/2)·1 = -0.5. The second grid with its shift
    // would give 0.5 - 4 + 100 = 96.5.
    const auto frame1 = two.convertToSharedImgExpr(1);
    EXPECT_EQ(frame1.numImgs(), 1);
    EXPECT_EQ(frame1.imgDesc(), first);
    EXPECT_EQ(channelsAt(frame1, Eigen::Vector3i(0, 0, 0), 1), std::vector<double>{-0.5});
    EXPECT_EQ(combineChannels(two, 1.0).numImgs(), 2);
    EXPECT_EQ(combineChannels(two, 1.0).deviceStrategy(), DeviceStrategy::FollowData);
}

TEST(CoordinatesTest, TheGpuFaceMapsTextureCoordinatesToTheSameValues)
{
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i(4, 2, 2), 3);
    d.spacing = Eigen::Vector3d(2, 1, 3);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.block<3, 1>(0, 3) = Eigen::Vector3d(1, 2, 3);
    for (CoordinateType kind : {CoordinateType::World, CoordinateType::CentredMillimetres, CoordinateType::Scaled,
                                CoordinateType::Index})
    {
        SCOPED_TRACE(int(kind));
        const auto coordinates = coordinatesOf(d, toWorld, kind);
        const Eigen::Vector3i voxel(3, 0, 1);
        // A voxel's centre in texture space is (index + 0.5) / size, here (0.875, 0.25, 0.75),
        // with a 1 appended for the 4×4 matrix.
        const Eigen::Vector4d texture((voxel.cast<double>() + Eigen::Vector3d::Constant(0.5))
                                          .cwiseQuotient(d.dimensions().cast<double>())
                                          .homogeneous());
        const Eigen::Vector3d gpu = (coordinates.textureToValueMatrix() * texture).head<3>();
        const std::vector<double> cpu = channelsAt(coordinates, voxel, 3);
        // Compared approximately, because the combined matrix rounds differently from the CPU's
        // own steps.
        EXPECT_TRUE(gpu.isApprox(Eigen::Vector3d(cpu[0], cpu[1], cpu[2]))) << gpu.transpose();
    }
    const auto coordinates = coordinatesOf(d, toWorld, CoordinateType::World);
    EXPECT_EQ(coordinates.evalString(true), "(coordinates0 * vec4(texCoord, 1.0)).xyz");
    std::string uniforms;
    coordinates.getUniformDefinitionList(uniforms, {}, "");
    EXPECT_EQ(uniforms, "uniform mat4 coordinates0;\n");
    GL::Program program;
    // The prefix goes in front of the uniform's name, so the argument is found as p_coordinates0.
    EXPECT_TRUE(coordinates.setArguments(program, {}, "p_"));
    EXPECT_TRUE(program.argument<Eigen::Matrix4d>("p_coordinates0").has_value());
}
