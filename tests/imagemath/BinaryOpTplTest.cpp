#include "imagemath/Array.h"
#include "imagemath/ChannelReductionTpl.h"
#include "imagemath/ChannelWiseScalar.h"
#include "imagemath/Operators.h"
#include "platform/core/ScopedLogCapture.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Revududu;
using namespace Revududu::ImageMath;

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

enum class Op
{
    Add,
    Minus,
    Mult,
    Divide,
    Max,
    Pow,
    Greater,
    Less,
    LessEqual,
};

struct OperatorCase
{
    Op op;
    double left;
    double right;
    double value;    // before it is stored
    bool floatingOnly = false;
};

template <class A, class B>
void assign(Array<SharedImage>& target, Op op, const A& a, const B& b)
{
    switch (op)
    {
        case Op::Add: target = a + b; break;
        case Op::Minus: target = a - b; break;
        case Op::Mult: target = a * b; break;
        case Op::Divide: target = a / b; break;
        case Op::Max: target = max(a, b); break;
        case Op::Pow: target = pow(a, b); break;
        case Op::Greater: target = a > b; break;
        case Op::Less: target = a < b; break;
        case Op::LessEqual: target = a <= b; break;
    }
}

// The stored result of `left op right` over two one-voxel images of element type T, next to
// what the conversion table stores for the expected value.
template <class T>
void expectStored(const OperatorCase& c)
{
    const ImageDescriptor d(Utils::pixelTypeId<T>(), Eigen::Vector3i(2, 1, 1));
    auto left = TestImages::makeImage<T>(d, [&](std::size_t) { return c.left; });
    auto right = TestImages::makeImage<T>(d, [&](std::size_t) { return c.right; });
    auto out = TestImages::makeImage<T>(d, [](std::size_t) { return 0; });
    Array<SharedImage> target(*out);
    assign(target, c.op, Array<SharedImage>(*left), Array<SharedImage>(*right));
    const T stored = TestImages::elements<T>(*out)[1];
    if (std::isnan(c.value) && std::is_floating_point_v<T>)
        EXPECT_TRUE(std::isnan(stored));
    else
        EXPECT_EQ(stored, internal::storeAs<T>(c.value));
}
}    // namespace

TEST(BinaryOpTplTest, OperatorsGiveTheirValuesInEveryElementType)
{
    const OperatorCase cases[] = {
        {Op::Add, 7, 3, 10},        {Op::Minus, 7, 3, 4},       {Op::Minus, 3, 7, -4},
        {Op::Mult, 7, 3, 21},       {Op::Divide, 7, 2, 3.5},    {Op::Divide, 0, 0, kNaN},
        {Op::Max, 3, 7, 7},         {Op::Max, 7, 3, 7},         {Op::Pow, 2, 10, 1024},
        {Op::Greater, 7, 3, 1},     {Op::Greater, 5, 5, 0},     {Op::Less, 3, 7, 1},
        {Op::Less, 5, 5, 0},        {Op::LessEqual, 5, 5, 1},   {Op::LessEqual, 7, 3, 0},
        // What only floating-point images can hold.
        {Op::Max, 2, kNaN, 2, true},      {Op::Max, kNaN, 2, kNaN, true},  {Op::Greater, kNaN, 1, 0, true},
        {Op::Less, kNaN, 1, 0, true},     {Op::LessEqual, 1, kNaN, 0, true}, {Op::Pow, -8, 1.0 / 3.0, kNaN, true},
        {Op::Divide, 1, 0, kInf, true},   {Op::Divide, -1, 0, -kInf, true}, {Op::Add, 0.5, 0.25, 0.75, true},
    };
    for (const OperatorCase& c : cases)
        for (PixelType type : {PixelType::Byte, PixelType::UnsignedByte, PixelType::Short, PixelType::UnsignedShort,
                               PixelType::Int, PixelType::UnsignedInt, PixelType::Float, PixelType::Double})
        {
            SCOPED_TRACE(testing::Message() << "operator " << int(c.op) << " of " << c.left << " and " << c.right
                                            << ", pixel type " << int(type));
            internal::visitElementType(type, [&]<class T>() {
                if (!c.floatingOnly || std::is_floating_point_v<T>)
                    expectStored<T>(c);
                return true;
            });
        }
}

TEST(BinaryOpTplTest, EachOperatorResultIsRoundedOnItsOwn)
{
    // (1 + 1e16) − 1e16 is 0 in double precision; a regrouped or wider sum would give 1.
    auto one = TestImages::makeImage<double>(ImageDescriptor(PixelType::Double, Eigen::Vector3i::Ones()),
                                             [](std::size_t) { return 1.0; });
    auto out = TestImages::makeImage<double>(Eigen::Vector3i::Ones());
    Array<SharedImage>{*out} = Array<SharedImage>(*one) + 1e16 - 1e16;
    EXPECT_EQ(TestImages::elements<double>(*out)[0], 0.0);
}

TEST(BinaryOpTplTest, PixelTypeFollowsOperatorAndOperands)
{
    auto u16 = TestImages::makeImage<unsigned short>(Eigen::Vector3i(4, 3, 2), 3);
    auto f32 = TestImages::makeImage<float>(Eigen::Vector3i(4, 3, 2));
    const ChannelWiseScalar<double, 3> row(Eigen::Vector3d(1, 2, 3));

    const auto product = Array<SharedImage>(*u16) * row;
    const ImageDescriptor d = product.imgDesc();
    EXPECT_EQ(d.pixelType, PixelType::UnsignedShort);
    EXPECT_EQ(d.dimensions(), Eigen::Vector3i(4, 3, 2));
    EXPECT_EQ(d.channels, 3);
    EXPECT_EQ(product.convertToMemImgExpr<unsigned short>().imgDesc().pixelType, PixelType::Double);

    EXPECT_EQ((Array<SharedImage>(*f32) > 0.5).imgDesc().pixelType, PixelType::UnsignedByte);
    EXPECT_EQ((2.0 / Array<SharedImage>(*f32)).imgDesc().pixelType, PixelType::Double);
    EXPECT_EQ((Array<SharedImage>(*f32) / 2.0).imgDesc().pixelType, PixelType::Float);

    // The left channel sum fixes its element type (constants only), the right one does not.
    using ConstantRow = internal::BinaryOpTpl<ImgOps::mult, ChannelWiseScalar<double, 3>, ChannelWiseScalar<double, 3>>;
    using ImageRow = internal::BinaryOpTpl<ImgOps::mult, Array<SharedImage>, ChannelWiseScalar<double, 3>>;
    const auto sumOfSums = internal::ChannelReductionTpl<ImgOps::add, ConstantRow>(row * row) +
                           internal::ChannelReductionTpl<ImgOps::add, ImageRow>(product);
    EXPECT_EQ(sumOfSums.imgDesc().pixelType, PixelType::Double);
}

TEST(BinaryOpTplTest, CopiesFixThePixelTypeAgainAndRenameTheirLeaves)
{
    auto image = TestImages::makeImage<short>(Eigen::Vector3i(2, 2, 1));
    const auto sum = Array<SharedImage>(*image) + 1.0;
    EXPECT_EQ(sum.evalString(true), "(texture(img0, texCoord))+(scalard0)");
    const auto copy = sum;
    EXPECT_EQ(copy.pixelType(), PixelType::Short);
    EXPECT_EQ(copy.left().glslName(), "uninitialized");
    EXPECT_EQ(copy.right().glslName(), "scalard0");
    const auto children = sum.children();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], static_cast<const internal::GlExprInterface*>(&sum.left()));
    EXPECT_EQ(children[1], static_cast<const internal::GlExprInterface*>(&sum.right()));
}

TEST(BinaryOpTplTest, ImageCountAndStrategyComeFromTheOperands)
{
    auto f32 = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1));
    auto i32 = TestImages::makeImage<int>(Eigen::Vector3i(2, 2, 1));
    const Scalar<double> two(2.0);
    EXPECT_EQ((Array<SharedImage>(*f32) * two).numImgs(), 1);
    EXPECT_EQ((two * two).numImgs(), 0);
    EXPECT_EQ((Array<SharedImage>(*f32) * two).deviceStrategy(), DeviceStrategy::FollowData);
    EXPECT_EQ((Array<SharedImage>(*i32) * two).deviceStrategy(), DeviceStrategy::CpuOnly);
    EXPECT_EQ((two - Array<SharedImage>(*i32)).deviceStrategy(), DeviceStrategy::CpuOnly);
}

TEST(BinaryOpTplTest, AddingToAnImageReadsEachElementBeforeWritingIt)
{
    auto image = TestImages::makeImage<int>(ImageDescriptor(PixelType::Int, Eigen::Vector3i(3, 1, 1)),
                                            [](std::size_t i) { return int(i); });
    Array<SharedImage> leaf(*image);
    leaf += 10.0;
    leaf += Array<SharedImage>(*image);
    EXPECT_EQ(TestImages::values<int>(*image), (std::vector<int>{20, 22, 24}));
}

TEST(BinaryOpTplTest, OperandsOfAnotherGridAreRefusedNotRead)
{
    auto small = TestImages::makeImage<float>(Eigen::Vector3i(2, 1, 1));
    auto large = TestImages::makeImage<float>(ImageDescriptor(PixelType::Float, Eigen::Vector3i(4, 1, 1)),
                                              [](std::size_t) { return 5.0; });
    ScopedLogCapture log;
    Array<SharedImage>{*large} = Array<SharedImage>(*large) + Array<SharedImage>(*small);
    EXPECT_EQ(TestImages::values<float>(*large), std::vector<float>(4, 5.0f));
    EXPECT_EQ(log.messages(Log::Warning).size(), 1u);
}

TEST(BinaryOpTplTest, DeclarationsAndUploadsReachEveryOperand)
{
    auto image = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1), 3);
    const auto tree = (Array<SharedImage>(*image) + 2.0) * ChannelWiseScalar<double, 3>(Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(tree.evalString(true), "((texture(img0, texCoord))+(scalard0))*(channelWiseScalard0)");
    std::string uniforms;
    tree.getUniformDefinitionList(uniforms, {}, "");
    EXPECT_EQ(uniforms, "uniform sampler3D img0;\nuniform float scalard0;\nuniform vec3 channelWiseScalard0;\n");
    GL::Program program;
    EXPECT_TRUE(tree.setArguments(program, {}, "p_"));
    EXPECT_EQ(program.argument<double>("p_scalard0"), 2.0);
    EXPECT_EQ(program.argument<Eigen::Vector3d>("p_channelWiseScalard0"), Eigen::Vector3d(1, 2, 3));
}
