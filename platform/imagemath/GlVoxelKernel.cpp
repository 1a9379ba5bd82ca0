#include "platform/imagemath/GlVoxelKernel.h"

#include "platform/gl/Program.h"
#include "platform/gl/ProgramCache.h"
#include "platform/imagemath/GlExpressionCode.h"

namespace Revududu::ImageMath::internal
{
namespace
{
// The frame's layout line spells out the work group the sums size their shared arrays by.
static_assert(GlVoxelKernel::groupEdge == 4, "the kernel frame's local size must follow groupEdge");

// The fixed frame of every kernel; the expression, the caller's declarations and the per-voxel
// statements (as rivized_perVoxel) come in as the program's includes.
constexpr const char* frame = R"(#version 450 core
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
uniform int rivized_gridX;
uniform int rivized_gridY;
uniform int rivized_gridZ;
uniform int rivized_firstSlice;
uniform int rivized_sliceCount;
void main()
{
    ivec3 inRun = ivec3(gl_GlobalInvocationID);
    bool inside = inRun.x < rivized_gridX && inRun.y < rivized_gridY && inRun.z < rivized_sliceCount;
    ivec3 voxel = inRun + ivec3(0, 0, rivized_firstSlice);
    vec3 texCoord = (vec3(voxel) + 0.5) / vec3(rivized_gridX, rivized_gridY, rivized_gridZ);
    uint slabIndex = uint((inRun.z * rivized_gridY + inRun.y) * rivized_gridX + inRun.x);
    rivized_perVoxel(inside, voxel, texCoord, slabIndex);
}
)";

GL::ProgramCache& cache()
{
    // Used on the GL thread only (compile() needs GL there).
    static GL::ProgramCache kernels(std::make_shared<GL::Program>(GL::Program::Sources{{}, {}, {}, frame}), 64);
    return kernels;
}
}    // namespace

std::unique_ptr<GlVoxelKernel> GlVoxelKernel::compile(const GlExpressionCode& code, const std::string& declarations,
                                                      const std::string& perVoxel)
{
    const std::string includes = code.functions() + declarations +
                                 "void rivized_perVoxel(bool inside, ivec3 voxel, vec3 texCoord, uint slabIndex)\n{\n" + perVoxel +
                                 "\n}\n";
    std::shared_ptr<GL::Program> program = cache().get(includes, {});
    if (!program)
        return nullptr;
    return std::unique_ptr<GlVoxelKernel>(new GlVoxelKernel(std::move(program)));
}

bool GlVoxelKernel::run(const Eigen::Vector3i& grid, int firstSlice, int sliceCount) const
{
    m_program->setArgument("rivized_gridX", grid[0]);
    m_program->setArgument("rivized_gridY", grid[1]);
    m_program->setArgument("rivized_gridZ", grid[2]);
    m_program->setArgument("rivized_firstSlice", firstSlice);
    m_program->setArgument("rivized_sliceCount", sliceCount);
    return m_program->dispatchCompute(workGroups(grid, sliceCount));
}

Eigen::Vector3i GlVoxelKernel::workGroups(const Eigen::Vector3i& grid, int sliceCount)
{
    const auto groups = [](int n) { return (n + groupEdge - 1) / groupEdge; };
    return {groups(grid[0]), groups(grid[1]), groups(sliceCount)};
}
}    // namespace Revududu::ImageMath::internal
