// The node kinds of image expressions evaluated by the host's GPU evaluator agree with the CPU
// path on random 16³ images: channel selection, channel sums, channel combination,
// coordinates, nearest-voxel resampling with both wrap modes, and the deformation-field
// expressions built from them. Where the GPU samples differently by design (linear filtering,
// a border outside the source), it gives what the sampling settings ask for.
#include "tests/imagemath/GpuComparison.h"
#include "imagemath/BroadcastChannelsTpl.h"
#include "imagemath/ChannelSwizzleViewTpl.h"
#include "imagemath/ChannelWiseScalar.h"
#include "imagemath/CombineChannelsTpl.h"
#include "imagemath/Coordinates.h"
#include "imagemath/DeformationFieldExpressions.h"
#include "imagemath/DenseDeformationDisplacement.h"
#include "imagemath/Operators.h"
#include "imagemath/PolyWrapper.h"
#include "imagemath/ResampleTpl.h"
#include "imagemath/SelectTpl.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Testing::expectGpuAgreesWithCpu;
using Testing::randomImage;
using Testing::comparisonGrid;

namespace
{
// A mapped voxel coordinate this close to a half lies where single and double precision may
// round to different voxels: such voxels do not count.
bool clearOfTies(const Eigen::Vector3d& u)
{
    for (int a = 0; a < 3; ++a)
        if (std::abs(u[a] - std::floor(u[a]) - 0.5) < 1e-3)
            return false;
    return true;
}

bool insideGrid(const Eigen::Vector3d& u, const Eigen::Vector3i& n)
{
    return (u.array() >= -0.5).all() && (u.array() < n.cast<double>().array() - 0.5).all();
}

Eigen::Matrix4d placement(double angle, const Eigen::Vector3d& translation)
{
    Eigen::Affine3d a = Eigen::Translation3d(translation) * Eigen::AngleAxisd(angle, Eigen::Vector3d(1, 2, 2).normalized());
    return a.matrix();
}
}    // namespace

TEST(GpuNodesTest, ChannelSelectionAgrees)
{
    Testing::forEachPixelType([&]<class T>(PixelType type) {
        const auto a = randomImage(type, comparisonGrid, 3, 0, 90, 21);
        const Array<SharedImage> A(*a);
        expectGpuAgreesWithCpu<T>(ImageDescriptor(type, comparisonGrid, 2), A.head<2>());
        expectGpuAgreesWithCpu<T>(ImageDescriptor(type, comparisonGrid, 4), internal::ChannelSwizzleViewTpl(A, {1, 1, 0, 2}) * 2.0);
    });
}

TEST(GpuNodesTest, SelectionByAConditionAndBroadcastAgree)
{
    Testing::forEachPixelType<char, unsigned short, float, int>([&]<class T>(PixelType type) {
        const auto a = randomImage(type, comparisonGrid, 1, 0, 50, 28);
        const auto b = randomImage(type, comparisonGrid, 3, 0, 50, 29);
        const Array<SharedImage> A(*a);
        const Array<SharedImage> B(*b);
        expectGpuAgreesWithCpu<T>(ImageDescriptor(type, comparisonGrid, 3), select(A > 20.0, B, broadcast(A, 3) * 2.0));
    });
}

TEST(GpuNodesTest, ChannelSumsAndCombinationsAgree)
{
    Testing::forEachPixelType([&]<class T>(PixelType type) {
        const auto field = randomImage(type, comparisonGrid, 3, 0, 40, 22);
        const auto plain = randomImage(type, comparisonGrid, 1, 0, 40, 23);
        Eigen::Matrix3d rows;
        rows << 0.5, -1.0, 2.0, 0.0, 1.0, 0.25, 3.0, 0.5, -0.5;
        // The pull-back: three channel sums of the field times matrix rows, combined.
        const PullBackExpression pullBack = pullBackExpression(*field, rows);
        expectGpuAgreesWithCpu<T>(ImageDescriptor(type, comparisonGrid, 3), pullBack);
        // A combination of a leaf, a number and a tree holding a channel sum.
        const FieldRowSum sum(Array<SharedImage>(*field) * ChannelWiseScalar<double, 3>(Eigen::Vector3d(1, 2, 3)));
        const Array<SharedImage> P(*plain);
        expectGpuAgreesWithCpu<T>(ImageDescriptor(type, comparisonGrid, 3), combineChannels(P, 1.0, P * 2.0 - sum));
    });
}

TEST(GpuNodesTest, APullBackInPlaceReadsEveryVoxelsOldVector)
{
    Testing::forEachPixelType<short, float>([&]<class T>(PixelType type) {
        const auto onGpu = randomImage(type, comparisonGrid, 3, -20, 20, 24);
        const std::shared_ptr<SharedImage> onCpu = onGpu->clone();
        const Eigen::Matrix3d rotation = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
        const bool gpu = Testing::assignOnGpu(*onGpu, pullBackExpression(*onGpu, rotation));
        EXPECT_EQ(gpu, Testing::glAvailable());
        // The engine's own assignment, on a thread without OpenGL: the CPU path.
        std::thread([&] { pullBackVectorField(*onCpu, rotation); }).join();
        if (gpu)
            Testing::expectSameValues(*onGpu, *onCpu);
    });
}

TEST(GpuNodesTest, CoordinatesAgree)
{
    // Every type, on a grid whose coordinates are halves: rounding ties alike on both paths.
    Testing::forEachPixelType([&]<class T>(PixelType type) {
        const auto image = randomImage(type, comparisonGrid, 1, 0, 1, 25);
        expectGpuAgreesWithCpu<T>(ImageDescriptor(type, comparisonGrid, 4),
                                  combineChannels(makeCoordinates(*image, CoordinateType::World), 1.0));
    });
    // Float targets on a rotated, shifted grid of anisotropic voxels, every kind.
    ImageDescriptor d(PixelType::Float, comparisonGrid, 1);
    d.spacing = Eigen::Vector3d(0.8, 1.25, 2.0);
    SharedImage placed(std::shared_ptr<MemImage>(MemImage::create(d)));
    placed.setMatrixToWorld(placement(0.4, Eigen::Vector3d(10, -5, 3)));
    for (CoordinateType kind : {CoordinateType::World, CoordinateType::CentredMillimetres, CoordinateType::Scaled,
                                CoordinateType::Index})
    {
        SCOPED_TRACE(int(kind));
        expectGpuAgreesWithCpu<float>(ImageDescriptor(PixelType::Float, comparisonGrid, 3), makeCoordinates(placed, kind));
    }
}

TEST(GpuNodesTest, NearestVoxelResamplingAgreesWithBothWrapModes)
{
    // The target grid: larger voxels, shifted and turned, so that some voxels fall outside the
    // source grid.
    ImageDescriptor targetLayout(PixelType::Float, comparisonGrid, 1);
    targetLayout.spacing = Eigen::Vector3d::Constant(1.1);
    const ImageDescriptorWorld target(targetLayout, placement(0.15, Eigen::Vector3d(0.3, -2.7, 4.2)));
    Testing::forEachPixelType([&]<class T>(PixelType type) {
        const auto source = randomImage(type, comparisonGrid, 1, 0, 100, 26);
        const ImageDescriptorWorld sourceGrid = source->descriptorWorld();
        const Eigen::Matrix4d targetToSource = sourceGrid.worldToPixelMatrix() * target.pixelToWorldMatrix();
        const auto mapped = [&](const Eigen::Vector3i& v) {
            return (targetToSource * Eigen::Vector4d(v[0], v[1], v[2], 1)).head<3>().eval();
        };
        ImageDescriptor d = targetLayout;
        d.pixelType = type;
        for (Wrap wrap : {Wrap::ClampToEdge, Wrap::ClampToBorder})
        {
            SCOPED_TRACE(int(wrap));
            const Array<const SharedImage> operand(*source, false, MagFilter::Nearest, wrap, Eigen::Vector4f::Constant(7));
            const internal::ResampleTpl<Array<const SharedImage>, false> resampled(operand, sourceGrid, target);
            // Under clamp-to-border the GPU reads the border outside the source; the CPU always
            // takes the nearest edge voxel.
            expectGpuAgreesWithCpu<T>(d, resampled, 2e-5, [&](const Eigen::Vector3i& v) {
                return clearOfTies(mapped(v)) && (wrap == Wrap::ClampToEdge || insideGrid(mapped(v), comparisonGrid));
            });
            if (wrap == Wrap::ClampToBorder && Testing::glAvailable() && Testing::gpuWritable(type))
            {
                const auto outside = Testing::filledImage(d, 0.0);
                ASSERT_TRUE(Testing::assignOnGpu(*outside, resampled));
                const T* values = static_cast<const TypedImage<T>&>(*outside->mem()).pointer();
                int checked = 0;
                for (int z = 0; z < 16; ++z)
                    for (int y = 0; y < 16; ++y)
                        for (int x = 0; x < 16; ++x)
                            if (!insideGrid(mapped(Eigen::Vector3i(x, y, z)), comparisonGrid) && clearOfTies(mapped(Eigen::Vector3i(x, y, z))))
                            {
                                ASSERT_EQ(values[(z * 16 + y) * 16 + x], T(7)) << x << " " << y << " " << z;
                                ++checked;
                            }
                EXPECT_GT(checked, 100);
            }
        }
    });
}

TEST(GpuNodesTest, LinearFilteringInterpolatesBetweenVoxelsOnTheGpu)
{
    if (!Testing::glAvailable())
        GTEST_SKIP() << "linear filtering takes effect on the GPU alone";
    // Voxel x of the source holds 10·x; the target's voxels lie half a voxel further along x.
    const auto source = Testing::filledImage(ImageDescriptor(PixelType::Float, comparisonGrid, 1), 0.0);
    float* s = static_cast<TypedImage<float>&>(*source->mem()).pointer();
    for (int i = 0; i < 16 * 16 * 16; ++i)
        s[i] = 10.0f * float(i % 16);
    Eigen::Matrix4d shifted = Eigen::Matrix4d::Identity();
    shifted(0, 3) = 0.5;
    const ImageDescriptorWorld target(ImageDescriptor(PixelType::Float, comparisonGrid, 1), shifted);
    const Array<const SharedImage> operand(*source, false, MagFilter::Linear);
    const auto out = Testing::filledImage(target, 0.0);
    ASSERT_TRUE(Testing::assignOnGpu(*out, internal::ResampleTpl<Array<const SharedImage>, false>(
                                               operand, source->descriptorWorld(), target)));
    const float* o = static_cast<const TypedImage<float>&>(*out->mem()).pointer();
    for (int x = 0; x < 15; ++x)
        EXPECT_NEAR(o[(5 * 16 + 3) * 16 + x], 10.0 * x + 5.0, 1e-3) << x;
    EXPECT_NEAR(o[15], 150.0, 1e-3);    // beyond the last voxel centre: clamped to the edge
}

TEST(GpuNodesTest, TheDenseDeformationDisplacementAgrees)
{
    const auto field = randomImage(ImageDescriptor(PixelType::Float, comparisonGrid, 3), -4.0, 4.0, 27, false);
    field->setMatrixToWorld(placement(-0.2, Eigen::Vector3d(1, 2, -3)));
    ImageDescriptor targetLayout(PixelType::Float, Eigen::Vector3i(16, 12, 10), 3);
    targetLayout.spacing = Eigen::Vector3d(1.3, 0.9, 1.6);
    const auto target = Testing::filledImage(targetLayout, 0.0);
    target->setMatrixToWorld(placement(0.3, Eigen::Vector3d(-2, 1, 0.5)));
    const ScaledIso3 a(Eigen::Vector3d(1, 0, 0), Eigen::AngleAxisd(0.1, Eigen::Vector3d::UnitY()).toRotationMatrix(),
                       Eigen::Vector3d(0.5, -1, 2), 1.05);
    const ScaledIso3 b(Eigen::Vector3d(0, 2, 1), Eigen::AngleAxisd(-0.3, Eigen::Vector3d::UnitZ()).toRotationMatrix(),
                       Eigen::Vector3d(-1, 0, 0.25), 0.9);
    const ScaledIso3 s(Eigen::Vector3d(3, 3, 3), Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 1, 0), 1.2);
    // The field voxel each target voxel reads, as the expression maps it.
    ImageDescriptorWorld fieldGrid = field->descriptorWorld();
    fieldGrid.matrixToWorld = (a * s).toMatrix() * fieldGrid.matrixToWorld;
    const Eigen::Matrix4d toField = fieldGrid.worldToPixelMatrix() * target->descriptorWorld().pixelToWorldMatrix();
    const DenseDeformationDisplacement displacement = denseDeformationDisplacement(*target, a, b, s, *field);
    EXPECT_EQ(Testing::assignOnGpu(*target, displacement), Testing::glAvailable());
    // The CPU path through the evaluation the library compiles, on a thread without OpenGL.
    const auto onCpu = Testing::filledImage(targetLayout, 0.0);
    std::thread([&] {
        Array<SharedImage> leaf(*onCpu);
        internal::PolyWrapper(displacement).eval(leaf);
    }).join();
    if (Testing::glAvailable())
        Testing::expectSameValues(*target, *onCpu, 2e-5, [&](const Eigen::Vector3i& v) {
            return clearOfTies((toField * Eigen::Vector4d(v[0], v[1], v[2], 1)).head<3>());
        });
}
