/*
 * Runs caller-supplied GLSL over a box of voxels by wrapping it in a fixed compute shader.
 * compile() joins the expression's functions, the declarations and the per-voxel body into one
 * text, and that text selects the cached program. run() then sets nine integer uniforms for the
 * grid and the box and dispatches enough work groups to cover the box. Kernels of equal text may
 * share one program, so run() sets all nine each time instead of relying on earlier values.
 */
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
uniform int rivized_runX;
uniform int rivized_runY;
uniform int rivized_runZ;
uniform int rivized_runWidth;
uniform int rivized_runHeight;
uniform int rivized_runSlices;
void main()
{
    ivec3 inRun = ivec3(gl_GlobalInvocationID);
    bool inside = inRun.x < rivized_runWidth && inRun.y < rivized_runHeight && inRun.z < rivized_runSlices;
    ivec3 voxel = inRun + ivec3(rivized_runX, rivized_runY, rivized_runZ);
    vec3 texCoord = (vec3(voxel) + 0.5) / vec3(rivized_gridX, rivized_gridY, rivized_gridZ);
    uint slabIndex = uint((inRun.z * rivized_runHeight + inRun.y) * rivized_runWidth + inRun.x);
    rivized_perVoxel(inside, voxel, texCoord, slabIndex);
}
)";

// The base program holds only the frame, so cached programs differ in their includes alone. It is
// built at the first call.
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
    // GLSL needs a name declared before its use: the body may call the declarations, and these the
    // expression's functions. The newline before the closing brace keeps a trailing line comment
    // in perVoxel from swallowing the brace.
    const std::string includes = code.functions() + declarations +
                                 "void rivized_perVoxel(bool inside, ivec3 voxel, vec3 texCoord, uint slabIndex)\n{\n" + perVoxel +
                                 "\n}\n";
    std::shared_ptr<GL::Program> program = cache().get(includes, {});
    if (!program)
        return nullptr;
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<GlVoxelKernel>(new GlVoxelKernel(std::move(program)));
}

bool GlVoxelKernel::run(const Eigen::Vector3i& grid, int firstSlice, int sliceCount) const
{
    // Whole slices: firstSlice 2 and sliceCount 3 cover z = 2 to 4 over the full width and height.
    return run(grid, VoxelRegion{Eigen::Vector3i(0, 0, firstSlice), Eigen::Vector3i(grid.x(), grid.y(), sliceCount)});
}

bool GlVoxelKernel::run(const Eigen::Vector3i& grid, const VoxelRegion& run) const
{
    static constexpr const char* gridNames[] = {"rivized_gridX", "rivized_gridY", "rivized_gridZ"};
    static constexpr const char* firstNames[] = {"rivized_runX", "rivized_runY", "rivized_runZ"};
    static constexpr const char* sizeNames[] = {"rivized_runWidth", "rivized_runHeight", "rivized_runSlices"};
    // The grid size only scales texCoord, while the run sets offset and bounds. A voxel thus keeps
    // its coordinate however the grid is split: slice 5 of 10 is at (5 + 0.5) / 10 = 0.55 in every
    // run.
    for (int axis = 0; axis < 3; ++axis)
    {
        m_program->setArgument(gridNames[axis], grid[axis]);
        m_program->setArgument(firstNames[axis], run.first[axis]);
        m_program->setArgument(sizeNames[axis], run.size[axis]);
    }
    return m_program->dispatchCompute(workGroups(run.size, run.size.z()));
}

Eigen::Vector3i GlVoxelKernel::workGroups(const Eigen::Vector3i& grid, int sliceCount)
{
    // Rounds up so that the last voxels get a group: 10 voxels give (10 + 3) / 4 = 3 groups, whose
    // 12 invocations include 2 outside the run. Zero voxels give zero groups.
    const auto groups = [](int n) { return (n + groupEdge - 1) / groupEdge; };
    return {groups(grid[0]), groups(grid[1]), groups(sliceCount)};
}
}    // namespace Revududu::ImageMath::internal
