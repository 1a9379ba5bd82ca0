// The displacement field of sampled deformation data: its grid, its holder and its filling on
// the CPU and the GPU.
#include "deformation/ASCDeformation.h"
#include "deformation/ASCDeformationField.h"
#include "deformation/ApplyASCDeformation.h"
#include "platform/core/Resource.h"
#include "platform/core/TestProgress.h"
#include "platform/data/Mesh.h"
#include "platform/gl/ImageProgram.h"
#include "platform/gl/Limits.h"
#include "platform/gl/ProgramCache.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/deformation/ApplyASCDeformationTesting.h"
#include "tests/deformation/CollectionDeformationTesting.h"
#include "tests/support/GlExpectations.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <omp.h>

#include <random>

using namespace Revududu;
using Records = ApplyASCDeformation::DeformationData;
namespace Field = ASCDeformationField;

namespace
{
// An image of n voxels per axis of the given spacing, placed by its matrix to world.
std::unique_ptr<SharedImage> imageOf(int n, double spacing, const Eigen::Matrix4d& toWorld = Eigen::Matrix4d::Identity())
{
    // Unsigned short rather than float, so a test can tell whether a grid or field kept the
    // image's pixel type or set its own.
    ImageDescriptor descriptor(PixelType::UnsignedShort, Eigen::Vector3i::Constant(n));
    descriptor.setSpacing(Eigen::Vector3d::Constant(spacing), true);
    return std::make_unique<SharedImage>(ImageDescriptorWorld(descriptor, toWorld));
}

// One record at p with matrix m and displacement d.
Records oneRecord(const Eigen::Vector3f& p, const Eigen::Vector3f& d, const Eigen::Matrix4f& m = Eigen::Matrix4f::Identity())
{
    // The four lists run parallel, one entry per record at the same index. The inverse is computed
    // here from the matrix, so m has to be invertible.
    Records data;
    data.keypoints.emplace_back(p.x(), p.y(), p.z(), 0.0f);
    data.displacements.emplace_back(d.x(), d.y(), d.z(), 1.0f);
    data.matrices.push_back(m);
    data.inverseMatrices.push_back(m.inverse());
    return data;
}

// Flattens a field into its floats, three in a row for each voxel. An image whose memory does not
// hold floats gives an empty vector instead of an error, which is why tests that loop over the
// values assert their number first.
std::vector<float> valuesOf(GlDenseDeformation& field)
{
    SharedImage& image = field.displacementField();
    // A field drawn by the shader has its new values on the GL side, so the memory copy has to be
    // brought up to date before it is read.
    image.syncMem();
    const auto* values = dynamic_cast<const TypedImage<float>*>(image.mem());
    if (!values)
        return {};
    return {values->pointer(), values->pointer() + values->descriptor().numberOfElements()};
}

// Owns the collection and holds the deformation that belongs to it. Both are passed on together,
// since the deformation refers to the structures by identifier and to their meshes by key.
struct Scene
{
    std::unique_ptr<GenericASC> collection;
    ASCDeformation deformation;
};

// Three structures of meshes and keypoints, each moved by its own similarity and pointwise
// parts.
Scene randomScene()
{
    // The fixed seed makes each call return the same scene within one build, so a failing voxel
    // can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    auto collection = Testing::collectionOf({"a", "b", "c"});
    // The part common to all structures: a turn of 0.1 rad about y, a shift of (1, 2, 0) and a
    // scale of 1.05. It is not the identity, so a fill that dropped it would give other values.
    ASCDeformation deformation(ScaledIso3(Eigen::Vector3d::Zero(), Eigen::AngleAxisd(0.1, Eigen::Vector3d::UnitY()).matrix(),
                                          Eigen::Vector3d(1, 2, 0), 1.05));
    int s = 0;
    for (const char* identifier : {"a", "b", "c"})
    {
        // The centres come out as (-12, 0, -2), (0, 3, -2) and (12, 6, -2). Vertices lie within 5
        // of them on each axis, so the structures stay apart along x: -17 to -7, -5 to 5 and 7 to
        // 17.
        const Eigen::Vector3d centre(-12.0 + 12.0 * s, 3.0 * s, -2.0);
        ++s;
        auto mesh = std::make_unique<Mesh>();
        std::vector<Eigen::Vector3d> displacements;
        // Vertex and displacement are added in the same pass, so that entry v of the displacements
        // belongs to vertex v of the mesh.
        for (int v = 0; v < 40; ++v)
        {
            mesh->addVertex(centre + 5.0 * Eigen::Vector3d(uniform(random), uniform(random), uniform(random)));
            displacements.emplace_back(uniform(random), uniform(random), uniform(random));
        }
        collection->anatomicalStructureByIdentifier(identifier)->meshes().set("m", std::move(mesh));
        AnatomicalStructureDeformation part(ScaledIso3(centre, Eigen::AngleAxisd(uniform(random), Eigen::Vector3d::UnitZ()).matrix(),
                                                       Eigen::Vector3d(uniform(random), uniform(random), uniform(random)), 1.0));
        part.meshDeformations.emplace("m", AnatomicalStructurePointwiseDeformation(ScaledIso3(centre), displacements));
        // Three keypoints besides the one mesh give each structure four matrices, 12 for the whole
        // scene. The fallback test expects that number in its warning, so a change here has to be
        // made there too.
        for (int k = 0; k < 3; ++k)
            part.keypointDisplacements[std::to_string(k)] = {centre + Eigen::Vector3d(k, -k, 2.0 * k),
                                                             Eigen::Vector3d(uniform(random), 0.5, -0.5)};
        deformation.structureDeformations.emplace(identifier, std::move(part));
    }
    return {std::move(collection), std::move(deformation)};
}

// One structure with more keypoint displacements (one matrix each) than the fragment stage's
// uniforms hold.
int tooManyMatrices()
{
    // A 4x4 matrix takes 16 uniform components, so the division gives how many would fit if
    // nothing else were stored, and one more cannot fit. With 4096 components that is 257 and the
    // floor of 300 is used; with 16384 it is 1025.
    return std::max(300, GL::maxFragmentUniformComponents() / 16 + 1);
}

Scene manyKeypointsScene()
{
    auto collection = Testing::collectionOf({"k"});
    ASCDeformation deformation{ScaledIso3()};
    AnatomicalStructureDeformation part{ScaledIso3()};
    // Lays the keypoints out on a lattice with 11 by 10 points in a layer, 3 apart, so that no two
    // share a place. For k = 123 the position is (2, 1, 1) * 3 = (6, 3, 3), and the displacement
    // is (0.03, 0.2, -0.1).
    for (int k = 0; k < tooManyMatrices(); ++k)
        part.keypointDisplacements[std::to_string(k)] = {Eigen::Vector3d(k % 11, (k / 11) % 10, k / 110) * 3.0,
                                                         Eigen::Vector3d(0.01 * (k % 5), 0.2, -0.1)};
    deformation.structureDeformations.emplace("k", std::move(part));
    return {std::move(collection), std::move(deformation)};
}

// The scene's data, sampled and oriented as an application without inversion does.
Records orientedData(ApplyASCDeformation& applier, const Scene& scene)
{
    std::optional<Records> data = applier.buildDeformationData(*scene.collection, scene.deformation, nullptr);
    EXPECT_TRUE(data);
    // The inversion comes before the linear part is multiplied on. In the other order the linear
    // part would already be in the records and be inverted with them.
    ApplyASCDeformation::invertDeformationData(*data);
    applier.leftMultiply(scene.deformation.linearPart, *data);
    return *data;
}

// Takes over the image and returns a set holding just that one. The fallback test builds a new set
// for each run, so no run finds a field left by another.
std::unique_ptr<SharedImageSet> setOf(std::unique_ptr<SharedImage> image)
{
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::move(image));
    return set;
}

// A repository that serves a deformation program that does not compile.
class BrokenShaders : public Resource::Repository
{
public:
    // The name is the part before the slash in the program path the other tests use, so a lookup
    // of that path ends here once this repository is the one registered.
    std::string name() const override { return "RevududuRivizedPluginShadersRepository"; }
    bool contains(std::string_view fileName) const override { return fileName == "ApplyASCDeformation.frag"; }
    std::optional<ByteBuffer> query(std::string_view fileName) const override
    {
        if (!contains(fileName))
            return std::nullopt;
        // The identifier undefined is declared nowhere, and the rest is well formed. The file is
        // therefore found and loaded, and the failure comes from the GLSL compiler, not from a
        // missing resource.
        const std::string text = "#version 440 core\nout vec4 displacement;\nvoid main() { displacement = undefined; }\n";
        return ByteBuffer(text.begin(), text.end());
    }
};

// The members are built in the order written, so the shader repository exists before the applier
// is constructed and outlives it. Swapping them would construct the applier without the shaders.
class ASCDeformationFieldTest : public testing::Test
{
protected:
    Testing::ShaderRepository shaders;
    ApplyASCDeformation applier;
};
}    // namespace

TEST_F(ASCDeformationFieldTest, TheBoundingGridCoversTheImageAtTheResolution)
{
    // An identity matrix with no displacement moves nothing, so the grid has to cover just the
    // image's own box, wherever the record lies.
    const Records identity = oneRecord(Eigen::Vector3f(3, 1, 2), Eigen::Vector3f::Zero());
    struct Case
    {
        int voxels;
        double spacing;
        double resolution;
        int expected;
    };
    // Each expected count is the whole part of extent over resolution, plus one. An extent of 10
    // gives 10 + 1 = 11 at resolution 1 and 3 + 1 = 4 at resolution 3; 21 voxels of 0.5 span 10.5,
    // which gives 11 again.
    for (const Case& c : {Case{10, 1.0, 1.0, 11}, Case{10, 1.0, 3.0, 4}, Case{21, 0.5, 1.0, 11}})
    {
        const auto image = imageOf(c.voxels, c.spacing, Testing::translation(5, -2, 7));
        const ImageDescriptorWorld grid = Field::createBoundingDesc(*image, c.resolution, identity);
        EXPECT_EQ(grid.dimensions(), Eigen::Vector3i::Constant(c.expected)) << c.voxels << " " << c.resolution;
        EXPECT_EQ(grid.spacing, Eigen::Vector3d::Constant(c.resolution));
        // The grid keeps the image's pixel type. A caller that wants to build a field from it has
        // to set float and three channels itself.
        EXPECT_EQ(grid.pixelType, PixelType::UnsignedShort);
        EXPECT_TRUE(grid.matrixToWorld.isApprox(Testing::translation(5, -2, 7), 1e-6)) << grid.matrixToWorld;
    }
    // A shift of the content moves the grid backwards, by the image's own axes.
    const auto image = imageOf(10, 1.0);
    // The field tells each grid point where to look: point x reads at x + 2 along the first axis.
    // To reach the image's content the grid therefore has to start at -2.
    const ImageDescriptorWorld shifted =
        Field::createBoundingDesc(*image, 1.0, oneRecord(Eigen::Vector3f::Zero(), Eigen::Vector3f(2, 0, 0)));
    EXPECT_TRUE(shifted.matrixToWorld.isApprox(Testing::translation(-2, 0, 0), 1e-5)) << shifted.matrixToWorld;
}

TEST_F(ASCDeformationFieldTest, BothMatricesOfAGridPointAtTheVoxelCentres)
{
    // Dimensions and spacing differ from axis to axis, with even and odd counts, so mixed up axes
    // or a wrong half voxel would show in the result.
    ImageDescriptor descriptor(PixelType::Float, Eigen::Vector3i(4, 2, 5), 3);
    descriptor.setSpacing(Eigen::Vector3d(1.0, 2.0, 0.5), true);
    const ImageDescriptorWorld grid(descriptor, Testing::translation(1, 2, 3));
    const Field::VoxelMatrices m = Field::voxelMatrices(grid);
    const Eigen::Vector3d index(3, 0, 2);
    // The image is centred on the origin of its matrix, so an index is taken relative to half the
    // dimension, and 0.5 moves from the voxel's corner to its centre. Here the offset is (1.5, -1,
    // 0) and the centre (2.5, 1, 3).
    const Eigen::Vector3d centre = Eigen::Vector3d(1, 2, 3) + Eigen::Vector3d(1.0 * (3 - 2 + 0.5), 2.0 * (0 - 1 + 0.5), 0.5 * (2 - 2.5 + 0.5));
    EXPECT_TRUE((m.pixelToWorld * index.homogeneous()).head<3>().isApprox(centre));
    // Texture coordinates run from 0 to 1 across the whole image, with voxel centres half a voxel
    // in: (3.5 / 4, 0.5 / 2, 2.5 / 5) = (0.875, 0.25, 0.5). Both matrices must take their own
    // coordinates to the same world point.
    const Eigen::Vector3d texCoord = (index + Eigen::Vector3d::Constant(0.5)).cwiseQuotient(Eigen::Vector3d(4, 2, 5));
    EXPECT_TRUE((m.textureToWorld * texCoord.homogeneous()).head<3>().isApprox(centre));
}

TEST_F(ASCDeformationFieldTest, AFieldWhoseBufferFitsIsReusedAndPlacedAnew)
{
    ImageDescriptorWorld grid(ImageDescriptor(PixelType::Float, Eigen::Vector3i(3, 4, 5), 3), Testing::translation(1, 0, 0));
    const std::shared_ptr<GlDenseDeformation> first = Field::getOrReplaceDeformation(nullptr, grid);
    ASSERT_TRUE(first);
    // Spacing and placement do not change the size of the buffer, so the same object must come
    // back, carrying the new geometry. Holders of the old pointer see the change as well.
    grid.setSpacing(Eigen::Vector3d::Constant(2.5), true);
    grid.matrixToWorld = Testing::translation(0, 9, 0);
    EXPECT_EQ(Field::getOrReplaceDeformation(first, grid), first);
    EXPECT_EQ(first->displacementField().descriptor().spacing, Eigen::Vector3d::Constant(2.5));
    EXPECT_TRUE(first->displacementField().matrixToWorld().isApprox(Testing::translation(0, 9, 0)));

    // One more slice no longer fits the buffer, so a new field is returned in place of the one
    // offered.
    grid.setDimensions(Eigen::Vector3i(3, 4, 6), 3);
    const std::shared_ptr<GlDenseDeformation> second = Field::getOrReplaceDeformation(first, grid);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->displacementField().descriptor().dimensions(), Eigen::Vector3i(3, 4, 6));
    // A grid without voxels yields no field at all, even though an existing one is offered for
    // reuse. Callers have to be ready for a null pointer.
    grid.setDimensions(Eigen::Vector3i::Zero(), 3);
    EXPECT_FALSE(Field::getOrReplaceDeformation(first, grid));
}

TEST_F(ASCDeformationFieldTest, WithoutSamplesTheEmptyFieldTakesTheImagesOwnRegion)
{
    // The extent of 10 at a resolution of 3 gives the 4 voxels per axis expected below, the same
    // count as in the bounding grid test.
    const auto image = imageOf(10, 1.0, Testing::translation(0, 0, 4));
    applier.resolution.setValue(3.0);
    const std::shared_ptr<GlDenseDeformation> field = applier.createEmptyDeformation(*image, nullptr);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->displacementField().descriptor().dimensions(), Eigen::Vector3i::Constant(4));
    EXPECT_EQ(field->displacementField().descriptor().spacing, Eigen::Vector3d::Constant(3.0));
    EXPECT_TRUE(field->displacementField().matrixToWorld().isApprox(Testing::translation(0, 0, 4)));

    // A target descriptor goes before the image's region and the resolution: the resolution is
    // still 3, but the field takes the descriptor's 2 by 3 by 4 voxels.
    applier.targetDescriptor = ImageDescriptorWorld(ImageDescriptor(PixelType::Float, Eigen::Vector3i(2, 3, 4), 3),
                                                    Testing::translation(7, 7, 7));
    const std::shared_ptr<GlDenseDeformation> target = applier.createEmptyDeformation(*image, nullptr);
    EXPECT_EQ(target->displacementField().descriptor().dimensions(), Eigen::Vector3i(2, 3, 4));
}

// The field of an image of another pixel type is three floats all the same, so the image's own
// field fits the next grid and stays attached.
TEST_F(ASCDeformationFieldTest, TheImagesOwnFieldIsReusedWhateverTheImagesPixelType)
{
    const auto image = imageOf(10, 1.0);
    applier.resolution.setValue(3.0);
    const std::shared_ptr<GlDenseDeformation> field = applier.createEmptyDeformation(*image, nullptr);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->displacementField().descriptor().pixelType, PixelType::Float);
    EXPECT_EQ(field->displacementField().descriptor().channels, 3);
    // Attaching the field to the image is what lets the next call find it, since no field is
    // passed in. Getting the same pointer back proves that the description still fitted; one in
    // the image's unsigned short would not match the floats.
    image->setDeformation(field);
    EXPECT_EQ(applier.createEmptyDeformation(*image, nullptr), field);
}

TEST_F(ASCDeformationFieldTest, OneRecordWithTheIdentityGivesItsDisplacementEverywhereOnBothDevices)
{
    // A single record has nothing to be blended with, and its identity matrix adds no movement.
    // Each voxel must hold the plain displacement, however far it lies from the record.
    const Records data = oneRecord(Eigen::Vector3f(1, 2, 3), Eigen::Vector3f(0.5f, -1.0f, 2.0f));
    ImageDescriptorWorld grid(ImageDescriptor(PixelType::Float, Eigen::Vector3i(5, 4, 3), 3), Testing::translation(1, 2, 3));
    GlDenseDeformation cpu(grid);
    Field::runASCDeformationCPU(data, cpu);
    GlDenseDeformation gpu(grid);
    GL::ProgramCache cache(std::make_shared<GL::ImageProgram>("RevududuRivizedPluginShadersRepository/ApplyASCDeformation.frag"), 10);
    // The shader fill returns whether it drew the field. Without GL it has to return false, and
    // the field it was given is then left out of the comparison.
    EXPECT_EQ(Field::runASCDeformationShader(data, cache, gpu), Testing::glAvailable());
    std::vector<std::vector<float>> fields{valuesOf(cpu)};
    if (Testing::glAvailable())
        fields.push_back(valuesOf(gpu));
    for (const std::vector<float>& values : fields)
    {
        ASSERT_EQ(values.size(), 5u * 4 * 3 * 3);
        for (std::size_t v = 0; v < values.size(); v += 3)
            EXPECT_LT((Eigen::Vector3f(values[v], values[v + 1], values[v + 2]) - Eigen::Vector3f(0.5f, -1.0f, 2.0f)).norm(), 1e-5f)
                << v;
    }
}

namespace
{
/// Counts how often a task told its sink that it moved.
class CountingProgress : public TestProgress
{
public:
    using TestProgress::TestProgress;
    // Compared with the number of steps, it shows whether each step was reported separately or
    // several at once.
    int changes = 0;

protected:
    // The base class is still called after counting, so that its own handling of the change goes
    // on as usual.
    void taskChanged(const Task& task) override
    {
        ++changes;
        TestProgress::taskChanged(task);
    }
};
}    // namespace

// A fine grid takes minutes on the CPU, or on a GL drawn in software: the fill reports its
// progress as the grid's rows (on one thread: row by row) or slabs of slices are done, and stops
// when asked.
TEST_F(ASCDeformationFieldTest, BothFillsReportTheirProgressAndStopWhenAsked)
{
    const Records data = oneRecord(Eigen::Vector3f(1, 2, 3), Eigen::Vector3f(0.5f, -1.0f, 2.0f));
    const ImageDescriptorWorld grid(ImageDescriptor(PixelType::Float, Eigen::Vector3i(5, 4, 3), 3),
                                    Testing::translation(1, 2, 3));
    GlDenseDeformation field(grid);
    CountingProgress progress;
    // With one thread the rows are reported one by one, which makes the number of changes exact.
    // The old thread count is put back before the first assertion, because a failing ASSERT leaves
    // the test at once and would leave later tests on one thread.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const bool filled = Field::runASCDeformationCPU(data, field, &progress);
    omp_set_num_threads(threads);
    EXPECT_TRUE(filled);
    ASSERT_EQ(progress.records().size(), 1u);
    EXPECT_EQ(progress.records()[0].description, "Filling the displacement field");
    // A step is one row along x, so the 5 by 4 by 3 grid has 4 * 3 = 12 steps and not 60.
    EXPECT_EQ(progress.records()[0].steps, 4 * 3);
    EXPECT_EQ(progress.records()[0].currentStep, 4 * 3);
    EXPECT_EQ(progress.changes, 4 * 3);
    EXPECT_GE(progress.polls(), 4 * 3);

    // With a limit of 0 the stop is requested from the start, so the fill has to give up before it
    // reports a row, and it says so by returning false.
    TestProgress stopping(0);
    EXPECT_FALSE(Field::runASCDeformationCPU(data, field, &stopping));
    EXPECT_EQ(stopping.records()[0].currentStep, 0);

    // The GL draws the slices in slabs, each reported once drawn.
    if (!Testing::glAvailable())
        return;
    GL::ProgramCache cache(std::make_shared<GL::ImageProgram>("RevududuRivizedPluginShadersRepository/ApplyASCDeformation.frag"), 10);
    GlDenseDeformation drawn(grid);
    CountingProgress slabs;
    EXPECT_TRUE(Field::runASCDeformationShader(data, cache, drawn, &slabs));
    ASSERT_EQ(slabs.records().size(), 1u);
    EXPECT_EQ(slabs.records()[0].description, "Filling the displacement field");
    // The shader counts slices instead of rows, so the same grid has 3 steps here. Three changes
    // for three steps mean that each slice was reported by itself.
    EXPECT_EQ(slabs.records()[0].steps, 3);
    EXPECT_EQ(slabs.records()[0].currentStep, 3);
    EXPECT_EQ(slabs.changes, 3);
    const std::vector<float> drawnValues = valuesOf(drawn);
    // This field was filled completely before the stopped run, which used the same records, so it
    // still serves as the reference for the drawn one.
    const std::vector<float> filledValues = valuesOf(field);
    ASSERT_EQ(drawnValues.size(), filledValues.size());
    for (std::size_t v = 0; v < drawnValues.size(); ++v)
        EXPECT_NEAR(drawnValues[v], filledValues[v], 1e-5f) << "every slab drawn, at " << v;
    // The fill also returns false when it cannot draw at all. The flag tells the two apart, so
    // that a caller need not take a cancelled fill for one that should be repeated on the CPU.
    bool canceled = false;
    TestProgress stoppingSlabs(1);
    EXPECT_FALSE(Field::runASCDeformationShader(data, cache, drawn, &stoppingSlabs, &canceled));
    EXPECT_TRUE(canceled);
    EXPECT_EQ(stoppingSlabs.records()[0].currentStep, 1);
}

TEST_F(ASCDeformationFieldTest, TheGpuAndCpuFieldsOfThreeStructuresAgreeVoxelByVoxel)
{
    if (!Testing::glAvailable())
        GTEST_SKIP() << "the CPU path alone is covered by the other tests";
    const Records data = orientedData(applier, randomScene());
    const auto image = imageOf(24, 2.0);
    ImageDescriptorWorld grid = Field::createBoundingDesc(*image, 1.5, data);
    // The bounding grid comes with the image's unsigned short. A displacement needs three floats
    // per voxel, and valuesOf would return nothing for another type.
    grid.pixelType = PixelType::Float;
    grid.channels = 3;
    GlDenseDeformation cpu(grid);
    Field::runASCDeformationCPU(data, cpu);
    GlDenseDeformation gpu(grid);
    GL::ProgramCache cache(std::make_shared<GL::ImageProgram>("RevududuRivizedPluginShadersRepository/ApplyASCDeformation.frag"), 10);
    ASSERT_TRUE(Field::runASCDeformationShader(data, cache, gpu));
    const std::vector<float> a = valuesOf(cpu);
    const std::vector<float> b = valuesOf(gpu);
    ASSERT_EQ(a.size(), b.size());
    float largest = 0.0f;
    for (float value : a)
        largest = std::max(largest, std::abs(value));
    // Two fields close to zero would agree whatever the code did, so the comparison only counts if
    // something really moved.
    ASSERT_GT(largest, 1.0f);
    // Counts deviating values instead of reporting each of them. The tolerance is relative to the
    // largest displacement in the field, as small values carry the rounding of larger terms: with
    // a largest value of 5 it is 0.0005.
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differing += std::abs(a[i] - b[i]) > 1e-4f * std::max(std::abs(a[i]), largest);
    EXPECT_EQ(differing, 0);

    // A voxel on a sample point takes that record's prediction.
    const Eigen::Vector3d sample = data.keypoints[5].head<3>().cast<double>();
    // mapForward evaluates the records at the point itself, while transformPoint reads the field
    // sampled every 1.5, hence the wide tolerance.
    EXPECT_LT((cpu.transformPoint(sample) - ApplyASCDeformation::mapForward(sample, data)).norm(), 0.5);
}

TEST_F(ASCDeformationFieldTest, AProgramThatDoesNotCompileOrTooManyMatricesFallBackToTheCpuWithOneWarning)
{
    BrokenShaders broken;
    ApplyASCDeformation cpuApplier;
    // This applier never tries the GPU, so its fields serve as the reference for what the fallback
    // has to produce.
    cpuApplier.useGPU.setValue(false);
    // The list is a copy, so repositories can be removed while it is walked and registered again
    // in the same order. Only the broken one is registered while brokenApplier is constructed, and
    // it is removed straight afterwards, so the test relies on the constructor fetching the
    // shader.
    std::vector<Resource::Repository*> announced = Resource::repositories();
    for (Resource::Repository* repository : announced)
        Resource::removeRepository(repository);
    Resource::addRepository(&broken);
    ApplyASCDeformation brokenApplier;
    Resource::removeRepository(&broken);
    for (Resource::Repository* repository : announced)
        Resource::addRepository(repository);

    // The applier is held by reference, as one belongs to the fixture and the other to the test,
    // while the scene is owned by the case.
    struct Case
    {
        const char* what;
        ApplyASCDeformation& applier;
        Scene scene;
        std::string warning;
    };
    Case cases[] = {
        {"compile failure", brokenApplier, randomScene(),
         "Deformation program for 12 matrices unavailable in ApplyASCDeformation; using CPU fallback"},
        {"too many matrices", applier, manyKeypointsScene(),
         "Deformation program for " + std::to_string(tooManyMatrices()) +
             " matrices unavailable in ApplyASCDeformation; using CPU fallback"},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto expected = setOf(imageOf(12, 2.0));
        ASSERT_EQ(cpuApplier.applyDeformation(*expected, *c.scene.collection, c.scene.deformation, nullptr, false, nullptr), 0);
        const auto set = setOf(imageOf(12, 2.0));
        // Capturing starts after the reference run, so only messages of the applier under test are
        // collected.
        ScopedLogCapture log;
        ASSERT_EQ(c.applier.applyDeformation(*set, *c.scene.collection, c.scene.deformation, nullptr, false, nullptr), 0);
        // Without GL neither case gets as far as its program, so both must give the same general
        // warning instead.
        const std::string warning =
            Testing::glAvailable() ? c.warning : "OpenGL 4.4 unavailable for ApplyASCDeformation; using CPU fallback";
        EXPECT_EQ(Testing::applyMessages(log, Log::Warning), std::vector<std::string>{warning});
        const auto field = std::dynamic_pointer_cast<GlDenseDeformation>(set->deformation());
        const auto expectedField = std::dynamic_pointer_cast<GlDenseDeformation>(expected->deformation());
        ASSERT_TRUE(field && expectedField);
        // A field without GL storage shows that the values were computed on the CPU.
        EXPECT_FALSE(field->displacementField().hasGl());
        // Exact equality is right here, without a tolerance: both fields come from the same CPU
        // code with the same scene and grid.
        EXPECT_EQ(valuesOf(*field), valuesOf(*expectedField));
    }
}
