// The plug-in's enciphered shader resources build working host programs.
#include "platform/core/Resource.h"
#include "platform/display/ProjectionShaderRepository.h"
#include "platform/gl/ImageProgram.h"
#include "platform/gl/ProgramCache.h"
#include "platform/gl/ShaderStorageBuffer.h"
#include "platform/gl/Texture3D.h"
#include "plugin/Repository_RevududuRivizedPluginShadersRepository.h"
#include "tests/support/GlExpectations.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <vector>

using namespace Revududu;
using RivizedPlugin::Repository_RevududuRivizedPluginShadersRepository;

namespace
{
// The program as the deformation subsystem builds it, with its buffers and uniforms, run over
// a 4×4×4 float texture of displacements: the displacements read back.
struct Record
{
    Eigen::Vector3f point;
    // Index into the matrices passed along with the records.
    int matrix;
    Eigen::Vector3f displacement;
};

// Returns 192 floats, three for each of the 64 texels, with x running fastest, then y, then z. The
// caller needs working OpenGL.
std::vector<float> runDeformationProgram(GL::Program& program, const std::vector<Record>& records,
                                         const std::vector<Eigen::Matrix4f>& matrices, const Eigen::Matrix4d& textureToWorld)
{
    std::vector<float> keypoints;
    std::vector<float> displacements;
    for (const Record& r : records)
    {
        // Each record takes four floats in either buffer, so entry i of one belongs to entry i of
        // the other. The matrix index travels as a float in the fourth place, which is exact for
        // small integers.
        keypoints.insert(keypoints.end(), {r.point[0], r.point[1], r.point[2], float(r.matrix)});
        displacements.insert(displacements.end(), {r.displacement[0], r.displacement[1], r.displacement[2], 1.0f});
    }
    GL::ShaderStorageBuffer input0;
    GL::ShaderStorageBuffer input1;
    // Sizes are in bytes: three records make 12 floats, or 48 bytes, per buffer.
    EXPECT_TRUE(input0.allocate(keypoints.size() * sizeof(float)));
    EXPECT_TRUE(input0.upload(keypoints.data(), keypoints.size() * sizeof(float)));
    EXPECT_TRUE(input1.allocate(displacements.size() * sizeof(float)));
    EXPECT_TRUE(input1.upload(displacements.data(), displacements.size() * sizeof(float)));
    const auto target = GL::Texture3D::create(*GL::textureFormatFor(5126, 3), Eigen::Vector3i(4, 4, 4));
    // Arguments, buffer bindings and the pass itself all come between enable and disable; OpenGL's
    // plain uniform calls act on the program in use.
    program.enable();
    program.setArgument("u_bufferSize", int(records.size()));
    program.setArgument("u_textureToWorldMatrix", textureToWorld);
    program.setArgument("u_matrices", matrices);
    EXPECT_TRUE(input0.bindToBlock(program, "Input0"));
    EXPECT_TRUE(input1.bindToBlock(program, "Input1"));
    EXPECT_TRUE(dynamic_cast<const GL::ImageProgram&>(program).compute(*target));
    program.disable();
    input0.unbindFromBlock();
    input1.unbindFromBlock();
    // The download gets a bare pointer without a size, so the vector must already match the
    // texture's extent and its three components.
    std::vector<float> texels(4 * 4 * 4 * 3);
    EXPECT_TRUE(target->download(texels.data()));
    return texels;
}

// Texture coordinate to world: voxel centres 2 mm apart, the grid's corner at (-4, -4, -4).
Eigen::Matrix4d textureToWorld()
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    // Texel x has its centre at (x + 0.5) / 4. For x = 0 that is 0.125 * 8 - 4 = -3, and for x = 3
    // it is 0.875 * 8 - 4 = 3.
    m.diagonal().head<3>().setConstant(8.0);
    m.block<3, 1>(0, 3).setConstant(-4.0);
    return m;
}

class ShaderProgramsTest : public testing::Test
{
protected:
    // The member is already constructed when this body runs. No matching removal is needed, as the
    // repository withdraws itself on destruction.
    ShaderProgramsTest() { Resource::addRepository(&repository); }

    Repository_RevududuRivizedPluginShadersRepository repository;
};
}    // namespace

TEST_F(ShaderProgramsTest, TheDeformationShaderCompilesPerStructureCountAndGivesOneRecordsDisplacementEverywhere)
{
    GL::ProgramCache cache(
        std::make_shared<GL::ImageProgram>("RevududuRivizedPluginShadersRepository/ApplyASCDeformation.frag"), 10);
    const auto program = cache.get({}, "#define NUM_STRUCTURES 1");
    // Without OpenGL the cache must give no program rather than fail in some other way, and the
    // rest of the test does not apply.
    if (!Testing::glTurnedOn())
    {
        EXPECT_FALSE(program);
        return;
    }
    ASSERT_TRUE(program);
    // The define is part of the request, so another structure count has to compile as well.
    EXPECT_TRUE(cache.get({}, "#define NUM_STRUCTURES 3"));
    // With a single record the weight cancels out, and the identity matrix leaves w + d - w = d.
    // Each texel must therefore hold the record's own displacement, however far away it lies.
    const std::vector<float> texels = runDeformationProgram(
        *program, {Record{Eigen::Vector3f(1, 2, 3), 0, Eigen::Vector3f(0.5f, -1.0f, 2.0f)}},
        {Eigen::Matrix4f::Identity()}, textureToWorld());
    for (std::size_t t = 0; t < texels.size(); t += 3)
    {
        EXPECT_NEAR(texels[t], 0.5f, 1e-5) << t;
        EXPECT_NEAR(texels[t + 1], -1.0f, 1e-5) << t;
        EXPECT_NEAR(texels[t + 2], 2.0f, 1e-5) << t;
    }
}

TEST_F(ShaderProgramsTest, TheDeformationShaderBlendsTheRecordsPredictionsByInverseDistance)
{
    GL::ProgramCache cache(
        std::make_shared<GL::ImageProgram>("RevududuRivizedPluginShadersRepository/ApplyASCDeformation.frag"), 10);
    const auto program = cache.get({}, "#define NUM_STRUCTURES 2");
    if (!program)
        GTEST_SKIP() << "no OpenGL";
    // The translation is set directly on the transform, so a point is first rotated about z and
    // then shifted.
    Eigen::Affine3f turn(Eigen::AngleAxisf(0.3f, Eigen::Vector3f::UnitZ()));
    turn.translation() = Eigen::Vector3f(1, 0, -1);
    const std::vector<Eigen::Matrix4f> matrices{Eigen::Matrix4f::Identity(), turn.matrix()};
    // The last two records share the second matrix, so records and matrices differ in number and
    // an index mix-up would show.
    const std::vector<Record> records{{Eigen::Vector3f(-3, 0, 1), 0, Eigen::Vector3f(1, 0, 0)},
                                      {Eigen::Vector3f(2, 1, -1), 1, Eigen::Vector3f(0, 0.5f, 0)},
                                      {Eigen::Vector3f(3, 3, 3), 1, Eigen::Vector3f(-1, 1, 0)}};
    const std::vector<float> texels = runDeformationProgram(*program, records, matrices, textureToWorld());
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // Phi(w) - w at the texel's world position, in double precision.
                const Eigen::Vector3d w = Eigen::Vector3d(x, y, z) * 2.0 - Eigen::Vector3d::Constant(3.0);
                Eigen::Vector3d blended = Eigen::Vector3d::Zero();
                double total = 0.0;
                for (const Record& r : records)
                {
                    // The squared distance is kept off zero so that the division below stays
                    // finite. This happens here: the record at (3, 3, 3) lies on the centre of the
                    // last texel, where 0 becomes 1e-8, the weight becomes 1e16 and that record
                    // decides the result.
                    const double e = std::clamp((r.point.cast<double>() - w).squaredNorm(), 1e-8, 1e6);
                    // The weight falls with the fourth power of the distance: at distance 2, e is
                    // 4 and the weight 1/16.
                    const double weight = 1.0 / (e * e);
                    // The displacement is added before the matrix is applied, and the homogeneous
                    // 1 lets the matrix's translation take effect.
                    const Eigen::Vector4d moved((w + r.displacement.cast<double>()).homogeneous());
                    blended += weight * (matrices[std::size_t(r.matrix)].cast<double>() * moved).head<3>();
                    total += weight;
                }
                const Eigen::Vector3d expected = blended / total - w;
                // For x = 1, y = 2, z = 3 the texel number is (3 * 4 + 2) * 4 + 1 = 57, so its
                // floats start at 171.
                const float* t = &texels[std::size_t(((z * 4 + y) * 4 + x) * 3)];
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(t[c], expected[c], 1e-4) << x << y << z << c;
            }
}

TEST_F(ShaderProgramsTest, TheMeshXRayShaderLinksAfterTheHostsProjectionStages)
{
    // Has to come before the program is built, since the host's vertex and geometry stages are
    // fetched by resource name.
    ProjectionShaderRepository::announce();
    const auto program = GL::Program::createVertexGeometryFragment(
        "HostShaders/Projection.vert", "HostShaders/ProjectionFacing.geom",
        "RevududuRivizedPluginShadersRepository/MeshXRay3D.frag", "", GL::Program::FromResources);
    // Covers both environments: with OpenGL the three stages must link, without it there must be
    // no program.
    EXPECT_EQ(program != nullptr, Testing::glTurnedOn());
    if (program)
    {
        // A linker may drop a uniform that no stage uses, so finding this one says more than a
        // successful link alone.
        EXPECT_TRUE(program->hasUniform("u_source"));
    }
}
