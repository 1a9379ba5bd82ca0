/*
 * Checks how Program builds shader stages, reports failures and passes arguments to uniforms. The
 * create functions return null on failure and log one error. setArgument() records a value and,
 * where the shader has a matching uniform, converts it to the declared type. The uniform test
 * sends values through a compute shader into a storage buffer and reads them back, so it covers
 * the whole path to the GPU.
 */
#include "platform/core/ScopedLogCapture.h"
#include "platform/gl/Program.h"
#include "platform/gl/ShaderStorageBuffer.h"
#include "tests/support/GlExpectations.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Revududu;

namespace
{
// These stages carry no #version line, while uniformEcho below starts with its own. Program has to
// accept both forms.
constexpr const char* vertexShader = R"(
in vec3 position;
out float depth;
void main() { gl_Position = vec4(position, 1.0); depth = position.z; }
)";

constexpr const char* fragmentShader = R"(
in float depth;
out vec4 color;
void main() { color = vec4(depth); }
)";

// Writes every uniform it declares into a buffer of doubles, in declaration order.
constexpr const char* uniformEcho = R"(#version 450 core
layout(local_size_x = 1) in;
uniform float f;
uniform double d;
uniform int i;
uniform uint u;
uniform vec3 v3;
uniform dvec3 dv3;
uniform vec4 v4;
uniform dvec4 dv4;
uniform mat4 m;
uniform dmat4 dm;
uniform mat4 list[3];
layout(std430) writeonly buffer Echo { double values[]; };
void main()
{
    int k = 0;
    values[k++] = f;
    values[k++] = d;
    values[k++] = double(i);
    values[k++] = double(u);
    for (int c = 0; c < 3; ++c) values[k++] = v3[c];
    for (int c = 0; c < 3; ++c) values[k++] = dv3[c];
    for (int c = 0; c < 4; ++c) values[k++] = v4[c];
    for (int c = 0; c < 4; ++c) values[k++] = dv4[c];
    values[k++] = m[3][0];
    values[k++] = m[0][3];
    values[k++] = dm[3][1];
    for (int a = 0; a < 3; ++a) values[k++] = list[a][3][2];
}
)";

// Eigen indexes by row and column, GLSL by column first, so t(2, 3) is what the shader reads as
// [3][2]. The echo of list[a][3][2] therefore returns exactly the z given here.
Eigen::Matrix4f translationF(float z)
{
    Eigen::Matrix4f t = Eigen::Matrix4f::Identity();
    t(2, 3) = z;
    return t;
}
}    // namespace

TEST(ProgramTest, VertexFragmentAndGeometryProgramsCompileAndLinkWithDefines)
{
    constexpr const char* geometry = R"(
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in float depth[];
out float scaledDepth;
void main()
{
    for (int k = 0; k < 3; ++k) { gl_Position = gl_in[k].gl_Position; scaledDepth = depth[k] * SCALE; EmitVertex(); }
    EndPrimitive();
}
)";
    // With a geometry stage in between, the fragment stage has to read that stage's output,
    // scaledDepth, instead of the vertex shader's depth.
    constexpr const char* afterGeometry = "in float scaledDepth; out vec4 color; void main() { color = vec4(scaledDepth); }";
    const auto plain = GL::Program::createVertexFragment(vertexShader, fragmentShader);
    const auto withGeometry =
        GL::Program::createVertexGeometryFragment(vertexShader, geometry, afterGeometry, "#define SCALE 2.0");
    // Comparing with glTurnedOn() covers both setups: programs must exist with GL and be null
    // without it.
    EXPECT_EQ(plain != nullptr, Testing::glTurnedOn());
    EXPECT_EQ(withGeometry != nullptr, Testing::glTurnedOn());
    // Without its define the geometry stage does not compile.
    ScopedLogCapture log;
    EXPECT_FALSE(GL::Program::createVertexGeometryFragment(vertexShader, geometry, afterGeometry));
}

TEST(ProgramTest, AFailedProgramIsNullAndTheDriversLogIsReported)
{
    ScopedLogCapture log;
    EXPECT_FALSE(GL::Program::createCompute("layout(local_size_x = 1) in; void main() { undeclared = 1; }"));
    EXPECT_FALSE(GL::Program::createVertexFragment(vertexShader, "out vec4 c; void main() { c = missing; }"));
    // A vertex shader alone is no program of the host.
    EXPECT_FALSE(GL::Program::createVertexFragment(vertexShader, ""));
    // Stages that compile but do not link: the fragment stage reads what no stage writes.
    EXPECT_FALSE(GL::Program::createVertexFragment(vertexShader, "in vec2 nobodyWritesMe; out vec4 c; void main() { c = vec4(nobodyWritesMe, 0, 1); }"));
    if (!Testing::glTurnedOn())
    {
        EXPECT_TRUE(log.messages().empty());
        return;
    }
    const std::vector<Log::Message> errors = log.messages(Log::Error);
    // Each of the four failed calls logs exactly one error, in call order. The assertion also
    // guards the indexing below.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0].category, "GL.Program");
    EXPECT_NE(errors[0].text.find("The compute shader does not compile"), std::string::npos);
    EXPECT_NE(errors[0].text.find("undeclared"), std::string::npos);
    EXPECT_NE(errors[1].text.find("The fragment shader does not compile"), std::string::npos);
    EXPECT_NE(errors[2].text.find("a vertex and a fragment shader"), std::string::npos);
    EXPECT_NE(errors[3].text.find("The program does not link"), std::string::npos);
}

TEST(ProgramTest, UniformsOfEveryKindReachTheShaderConvertedToTheirDeclaredTypes)
{
    const auto program = GL::Program::createCompute(uniformEcho);
    if (!Testing::glTurnedOn())
    {
        EXPECT_FALSE(program);
        return;
    }
    ASSERT_TRUE(program);
    // The two entries of m mirror each other across the diagonal and differ, so a transposed
    // upload would swap 1/3 and 0.25 in the echo and be noticed.
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m(0, 3) = 1.0 / 3.0;    // column 3, row 0
    m(3, 0) = 0.25;         // column 0, row 3
    Eigen::Matrix4d dm = Eigen::Matrix4d::Identity();
    dm(1, 3) = 1.0 / 7.0;
    program->setArgument("f", 1.0 / 3.0);
    program->setArgument("d", 1.0 / 3.0);
    program->setArgument("i", -7);
    // A signed int is given to an unsigned uniform. It is recorded as an int, which is how the end
    // of the test reads it back.
    program->setArgument("u", 9);
    program->setArgument("v3", Eigen::Vector3d(1.5, -2.0, 1.0 / 3.0));
    program->setArgument("dv3", Eigen::Vector3d(1.0 / 3.0, 2.0, 3.0));
    program->setArgument("v4", Eigen::Vector4d(1, 2, 3, 4));
    program->setArgument("dv4", Eigen::Vector4d(1.0 / 3.0, 0, 0, -1));
    program->setArgument("m", m);
    program->setArgument("dm", dm);
    program->setArgument("list", std::vector<Eigen::Matrix4f>{translationF(1), translationF(2), translationF(3)});

    GL::ShaderStorageBuffer echo;
    // The shader writes 24 values: 4 scalars, 3 + 3 + 4 + 4 vector components, 3 single matrix
    // entries and 3 from the list. The buffer has room for 26, and the last two are neither
    // written nor compared.
    ASSERT_TRUE(echo.allocate(26 * sizeof(double)));
    ASSERT_TRUE(echo.bindToBlock(*program, "Echo"));
    ASSERT_TRUE(program->dispatchCompute(Eigen::Vector3i(1, 1, 1)));
    std::vector<double> v(26);
    ASSERT_TRUE(echo.download(v.data(), v.size() * sizeof(double)));

    // The order must follow the writes in uniformEcho. A float uniform rounds 1/3 to single
    // precision before the shader widens it again, so its expected value takes the same detour
    // through float. The double uniforms must keep all digits, which a detour through float would
    // lose. This allows exact comparison.
    const std::vector<double> expected{double(float(1.0 / 3.0)), 1.0 / 3.0, -7, 9,
                                       1.5, -2.0, double(float(1.0 / 3.0)),
                                       1.0 / 3.0, 2, 3,
                                       1, 2, 3, 4,
                                       1.0 / 3.0, 0, 0, -1,
                                       double(float(1.0 / 3.0)), 0.25, 1.0 / 7.0,
                                       1, 2, 3};
    ASSERT_EQ(expected.size(), 24u);
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(v[k], expected[k]) << k;
    // The recorded values stay readable.
    EXPECT_EQ(program->argument<double>("d"), 1.0 / 3.0);
    EXPECT_EQ(program->argument<int>("u"), 9);
}

TEST(ProgramTest, AValueThatDoesNotFitItsUniformIsRecordedAndReported)
{
    const auto program = GL::Program::createCompute(uniformEcho);
    if (!program)
        GTEST_SKIP() << "no OpenGL";
    ScopedLogCapture log;
    program->setArgument("m", 2.0);
    // eval() turns Eigen's identity expression into a real Matrix4d, the type the warning names.
    program->setArgument("f", Eigen::Matrix4d::Identity().eval());
    program->setArgument("notInTheShader", 1.0);
    // Three components are not padded to fill a vec4; the value is refused like any other
    // mismatch.
    program->setArgument("v4", Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(program->argument<double>("m"), 2.0);
    EXPECT_EQ(program->argument<double>("notInTheShader"), 1.0);
    const std::vector<Log::Message> warnings = log.messages(Log::Warning);
    // Four calls give three warnings: an argument the shader has no uniform for is recorded
    // silently.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].text, "The uniform m (type 0x8B5C) cannot take a double");
    EXPECT_EQ(warnings[1].text, "The uniform f (type 0x1406) cannot take a Matrix4d");
    EXPECT_EQ(warnings[2].text, "The uniform v4 (type 0x8B52) cannot take a Vector3d");
}

TEST(ProgramTest, AProgramWithoutSourcesOnlyRecords)
{
    // This test has no branch for GL being turned off, as recording and reading arguments must
    // work without a context.
    GL::Program recorder;
    recorder.setArgument("x", Eigen::Vector3d(1, 2, 3));
    EXPECT_FALSE(recorder.isCompiled());
    EXPECT_EQ(recorder.argument<Eigen::Vector3d>("x"), Eigen::Vector3d(1, 2, 3));
    // Asking for a type other than the recorded one gives an empty result instead of a conversion.
    EXPECT_FALSE(recorder.argument<double>("x"));
    EXPECT_FALSE(recorder.dispatchCompute(Eigen::Vector3i(1, 1, 1)));
}
