/*
 * Checks the nodes that the binary operators build, first their numbers and then what they report
 * about themselves. The numbers come from a table of operand pairs: each pair becomes one voxel of
 * two images, and every operator is evaluated over those images in two ways and compared with the
 * table. The other tests look at the pixel type, image count and device strategy derived from the
 * operands, at the GLSL text and uniforms, and at assignments that read their own target or an
 * image of another size. Operators and expected values are matched by position alone, so both
 * lists must keep the same order.
 */
#include "imagemath/Array.h"
#include "imagemath/ChannelReductionTpl.h"
#include "imagemath/ChannelWiseScalar.h"
#include "imagemath/Operators.h"
#include "platform/core/ScopedLogCapture.h"

#include "tests/imagemath/TestImages.h"
#include "tests/support/SpecialValues.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

using namespace Revududu;
using namespace Revududu::ImageMath;
using Revududu::Testing::notANumber;
using Revududu::Testing::infinity;

namespace
{
// From 2^53 on, neighbouring doubles are 2 apart. 1 + 2^53 lies halfway between two of them and
// rounds to the even one, 2^53, so subtracting 2^53 again leaves 0.
constexpr double kTwoTo53 = 9007199254740992.0;

// The nodes of every operator over a and b, in the order of OperatorRow::values; the last is
// (a + b) − b, whose sum must be rounded to double before the difference.
const auto kOperators = std::make_tuple([](const auto& a, const auto& b) { return a + b; },
                                        [](const auto& a, const auto& b) { return a - b; },
                                        [](const auto& a, const auto& b) { return a * b; },
                                        [](const auto& a, const auto& b) { return a / b; },
                                        [](const auto& a, const auto& b) { return max(a, b); },
                                        [](const auto& a, const auto& b) { return pow(a, b); },
                                        [](const auto& a, const auto& b) { return a > b; },
                                        [](const auto& a, const auto& b) { return a < b; },
                                        [](const auto& a, const auto& b) { return a <= b; },
                                        [](const auto& a, const auto& b) { return (a + b) - b; });
// Must equal the number of lambdas in kOperators. A new operator needs a larger count here and a
// value in each row; a row left short still compiles and expects 0 in the missing places.
constexpr int kColumns = 10;

// One pair of operands with the result of each operator, as the double the node returns. These are
// not limited to the range of the images' element type: 3 − 7 must give −4 even when the operands
// come from unsigned bytes.
struct OperatorRow
{
    double left;
    double right;
    // +, −, ×, /, max, pow, >, <, ≤, (l + r) − r: the values before they are stored.
    std::array<double, kColumns> values;
};

// Operands that every element type holds.
const std::vector<OperatorRow> kEveryType = {
    {7, 3, {10, 4, 21, 7.0 / 3.0, 7, 343, 1, 0, 0, 7}},
    {3, 7, {10, -4, 21, 3.0 / 7.0, 7, 2187, 0, 1, 1, 3}},
    {5, 5, {10, 0, 25, 1, 5, 3125, 0, 0, 1, 5}},
    {2, 10, {12, -8, 20, 0.2, 10, 1024, 0, 1, 1, 2}},
    {0, 0, {0, 0, 0, notANumber, 0, 1, 0, 0, 1, 0}},
};

// Operands that only floating-point images hold: NaN (max keeps a NaN on the left and drops one
// on the right; every comparison with NaN is 0), signed zeros, fractions and huge values.
const std::vector<OperatorRow> kFloatingOnly = {
    {2, notANumber, {notANumber, notANumber, notANumber, notANumber, 2, notANumber, 0, 0, 0, notANumber}},
    {notANumber, 2, {notANumber, notANumber, notANumber, notANumber, notANumber, notANumber, 0, 0, 0, notANumber}},
    {-8, 0.5, {-7.5, -8.5, -4, -16, 0.5, notANumber, 0, 1, 1, -8}},
    {4, 0.5, {4.5, 3.5, 2, 8, 4, 2, 1, 0, 0, 4}},
    {1, 0, {1, 1, 0, infinity, 1, 1, 1, 0, 0, 1}},
    {-1, 0, {-1, -1, -0.0, -infinity, 0, 1, 0, 1, 1, -1}},
    // (1 + 2^53) − 2^53 is 0 in double precision; a regrouped or wider sum would give 1.
    {1, kTwoTo53, {kTwoTo53, 1 - kTwoTo53, kTwoTo53, 1 / kTwoTo53, kTwoTo53, 1, 0, 1, 1, 0}},
};

// Stricter than == in two respects: an expected NaN accepts any NaN, and zeros must agree in sign.
// That separates −1 · 0 = −0.0 from 0.0, which EXPECT_EQ alone would accept.
void expectValue(double actual, double expected)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << actual;
    else
    {
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << actual;
    }
}

// The values of a one-channel node at its first voxels: element by element and a voxel at a
// time (the typed loop's way).
struct NodeValues
{
    // Both vectors are indexed by voxel, which is also the row of the operand table.
    std::vector<double> elements;
    std::vector<double> voxels;
};

// Calls the node directly, without assigning it to an image, so no conversion to an element type
// touches the results. The voxels lie in a row along x, so v serves both as the element index and
// as the x coordinate; `count` must not exceed the grid's width.
template <class Node>
NodeValues valuesOf(const Node& node, std::size_t count)
{
    NodeValues values;
    for (std::size_t v = 0; v < count; ++v)
    {
        const Eigen::Vector4i position(int(v), 0, 0, 0);
        values.elements.push_back(node.eval(v, position));
        // emplace_back appends a zero and yields a reference to it, so the node writes its single
        // channel straight into the vector. The address is used within this call alone, as the
        // next append may move the storage.
        node.template evalVoxel<1>(v, position, 1, &values.voxels.emplace_back());
    }
    return values;
}

// Takes the k-th value of every row. The trace names the column and both operands, because the
// check itself sits in a helper shared by all operators and types.
void expectColumn(const std::vector<OperatorRow>& rows, std::size_t k, const NodeValues& values)
{
    for (std::size_t v = 0; v < rows.size(); ++v)
    {
        SCOPED_TRACE(testing::Message() << "column " << k << " of " << rows[v].left << " and " << rows[v].right);
        expectValue(values.elements[v], rows[v].values[k]);
        expectValue(values.voxels[v], rows[v].values[k]);
    }
}

// Evaluates every operator over the typed leaves of element type T of images whose voxel v
// holds row v's operands; both ways of evaluating must give the row's values. How a value is
// stored in T is the loop's, the same for every operator.
template <class T>
void expectOperatorTable()
{
    // A copy, since the rows with NaN, fractions or huge values are added for floating types
    // alone. Integer images thus get 5 voxels and floating ones 12.
    std::vector<OperatorRow> rows = kEveryType;
    if constexpr (std::is_floating_point_v<T>)
        rows.insert(rows.end(), kFloatingOnly.begin(), kFloatingOnly.end());
    const ImageDescriptor d(Utils::pixelTypeId<T>(), Eigen::Vector3i(int(rows.size()), 1, 1));
    auto leftImage = TestImages::makeImage<T>(d, [&](std::size_t v) { return rows[v].left; });
    auto rightImage = TestImages::makeImage<T>(d, [&](std::size_t v) { return rows[v].right; });
    // The untyped leaf is turned into one that reads elements of type T, the form in which
    // valuesOf can evaluate the tree.
    const auto left = Array<SharedImage>(*leftImage).convertToMemImgExpr<T>();
    const auto right = Array<SharedImage>(*rightImage).convertToMemImgExpr<T>();

    // The comma fold runs from left to right, so k++ counts the operators in tuple order and pairs
    // each with its column of the table.
    std::size_t k = 0;
    std::apply([&](const auto&... column) { (expectColumn(rows, k++, valuesOf(column(left, right), rows.size())), ...); },
               kOperators);
}
}    // namespace

// Repeats the table for eight element types. Since the nodes calculate in double, the integer
// types share the same expected values, including 7 / 3 without truncation and 3^7 = 2187 for byte
// operands.
TEST(BinaryOpTplTest, OperatorsGiveTheirValuesInEveryElementType)
{
    for (PixelType type : {PixelType::Byte, PixelType::UnsignedByte, PixelType::Short, PixelType::UnsignedShort,
                           PixelType::Int, PixelType::UnsignedInt, PixelType::Float, PixelType::Double})
    {
        SCOPED_TRACE(testing::Message() << "pixel type " << int(type));
        internal::visitElementType(type, [&]<class T>() {
            expectOperatorTable<T>();
            return true;
        });
    }
}

// In these cases an image on the left passes on its pixel type, while a constant on the left gives
// Double: dividing a float image by 2.0 stays Float, dividing 2.0 by that image does not. A
// comparison yields UnsignedByte whatever it compares.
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
    // Once the leaves are typed, the same product reports Double, the type its values are
    // calculated in, and no longer that of the image.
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

// evalString(true) runs first so that the leaves of the original carry names. The copy's image
// leaf must not inherit img0, whereas its constant reads scalard0; the pixel type is Short in the
// copy as well.
TEST(BinaryOpTplTest, CopiesFixThePixelTypeAgainAndRenameTheirLeaves)
{
    auto image = TestImages::makeImage<short>(Eigen::Vector3i(2, 2, 1));
    const auto sum = Array<SharedImage>(*image) + 1.0;
    EXPECT_EQ(sum.evalString(true), "(texture(img0, texCoord).x)+(scalard0)");
    const auto copy = sum;
    EXPECT_EQ(copy.pixelType(), PixelType::Short);
    EXPECT_EQ(copy.left().glslName(), "uninitialized");
    EXPECT_EQ(copy.right().glslName(), "scalard0");
    // The addresses are compared, not the contents: children() has to return the node's own
    // operands, left before right, so the pointers are good only while `sum` exists.
    const auto children = sum.children();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], static_cast<const internal::GlExprInterface*>(&sum.left()));
    EXPECT_EQ(children[1], static_cast<const internal::GlExprInterface*>(&sum.right()));
}

// Constants do not count as images. An int image forces the CPU from either side of the operator,
// so the strategy cannot be taken from the left operand alone.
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

// The second addition has its target as an operand. The elements 0, 1, 2 become 10, 11, 12 and
// then double to 20, 22, 24, which requires reading both operands before the sum is written.
TEST(BinaryOpTplTest, AddingToAnImageReadsEachElementBeforeWritingIt)
{
    auto image = TestImages::makeImage<int>(ImageDescriptor(PixelType::Int, Eigen::Vector3i(3, 1, 1)),
                                            [](std::size_t i) { return int(i); });
    Array<SharedImage> leaf(*image);
    leaf += 10.0;
    leaf += Array<SharedImage>(*image);
    EXPECT_EQ(TestImages::values<int>(*image), (std::vector<int>{20, 22, 24}));
}

// The small image has 2 voxels and the target 4, so evaluating the sum at voxels 2 and 3 would
// read beyond the small image. The whole assignment is refused with one warning, and even voxels 0
// and 1 keep their 5.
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

// The constants sit at different depths of the tree, so a node that forwarded to one operand alone
// would lose a declaration or an upload. Declarations follow the order of the leaves from left to
// right.
TEST(BinaryOpTplTest, DeclarationsAndUploadsReachEveryOperand)
{
    auto image = TestImages::makeImage<float>(Eigen::Vector3i(2, 2, 1), 3);
    const auto tree = (Array<SharedImage>(*image) + 2.0) * ChannelWiseScalar<double, 3>(Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(tree.evalString(true), "((texture(img0, texCoord).xyz)+(scalard0))*(channelWiseScalard0)");
    std::string uniforms;
    tree.getUniformDefinitionList(uniforms, {}, "");
    EXPECT_EQ(uniforms, "uniform sampler3D img0;\nuniform float scalard0;\nuniform vec3 channelWiseScalard0;\n");
    GL::Program program;
    // The prefix is put in front of the names seen in the GLSL text, so scalard0 is uploaded as
    // p_scalard0.
    EXPECT_TRUE(tree.setArguments(program, {}, "p_"));
    EXPECT_EQ(program.argument<double>("p_scalard0"), 2.0);
    EXPECT_EQ(program.argument<Eigen::Vector3d>("p_channelWiseScalard0"), Eigen::Vector3d(1, 2, 3));
}
