/*
 * Feeds two storage buffers through a compute shader into a third and checks the result on the
 * CPU. Each buffer is allocated first, then filled if it is an input, then bound to a shader block
 * by name before the dispatch. The test also covers refused calls: writing past the end, an
 * unknown block name, and use after release.
 */
#include "platform/gl/Program.h"
#include "platform/gl/ShaderStorageBuffer.h"
#include "tests/support/GlExpectations.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Revududu;

namespace
{
// Two blocks without bindings of their own: each must still reach its own buffer.
constexpr const char* scaleAndOffset = R"(
layout(local_size_x = 4) in;
layout(std430) readonly buffer Input0 { vec4 points[]; };
layout(std430) readonly buffer Input1 { vec4 offsets[]; };
layout(std430) writeonly buffer Output { vec4 results[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    results[i] = points[i] * 2.0 + offsets[i];
}
)";
}    // namespace

TEST(ShaderStorageBufferTest, BuffersBoundToNamedBlocksFeedAndReceiveAComputeProgram)
{
    const auto program = GL::Program::createCompute(scaleAndOffset);
    GL::ShaderStorageBuffer points;
    GL::ShaderStorageBuffer offsets;
    GL::ShaderStorageBuffer results(GL::BufferUsage::StreamRead);
    if (!Testing::glTurnedOn())
    {
        EXPECT_FALSE(points.isValid());
        EXPECT_FALSE(points.allocate(16));
        return;
    }
    ASSERT_TRUE(program);
    const std::vector<float> p{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<float> o(16, 0.5f);
    // Only this buffer is bound explicitly around its setup; the other two are allocated without
    // it, and both ways must work.
    points.bind();
    ASSERT_TRUE(points.allocate(p.size() * sizeof(float)));
    ASSERT_TRUE(points.upload(p.data(), p.size() * sizeof(float)));
    points.unbind();
    ASSERT_TRUE(offsets.allocate(o.size() * sizeof(float)));
    ASSERT_TRUE(offsets.upload(o.data(), o.size() * sizeof(float)));
    ASSERT_TRUE(results.allocate(p.size() * sizeof(float)));
    // The offset of 64 bytes is already the end of the 16 floats, so not even one more float fits.
    EXPECT_FALSE(points.upload(p.data(), 4, p.size() * sizeof(float)));    // beyond the allocation
    EXPECT_FALSE(results.bindToBlock(*program, "NoSuchBlock"));
    ASSERT_TRUE(points.bindToBlock(*program, "Input0"));
    ASSERT_TRUE(offsets.bindToBlock(*program, "Input1"));
    ASSERT_TRUE(results.bindToBlock(*program, "Output"));
    // One group of local size 4 handles the four vec4 values, which are all 16 floats.
    ASSERT_TRUE(program->dispatchCompute(Eigen::Vector3i(1, 1, 1)));
    std::vector<float> r(16);
    ASSERT_TRUE(results.download(r.data(), r.size() * sizeof(float)));
    // For k = 0 this is 1 * 2 + 0.5 = 2.5. All the values are exact in float, so no tolerance is
    // needed.
    for (std::size_t k = 0; k < r.size(); ++k)
        EXPECT_EQ(r[k], p[k] * 2 + 0.5f) << k;

    points.unbindFromBlock();
    points.release();
    EXPECT_FALSE(points.isValid());
    EXPECT_FALSE(points.upload(p.data(), 4));
}
