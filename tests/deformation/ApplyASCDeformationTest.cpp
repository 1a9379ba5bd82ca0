// Applying collection and structure deformations to image sets.
#include "deformation/ASCDeformation.h"
#include "deformation/ApplyASCDeformation.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tests/deformation/ApplyASCDeformationTesting.h"
#include "tests/deformation/CollectionDeformationTesting.h"
#include "tests/support/GlExpectations.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <variant>

using namespace Revududu;

namespace
{
// A float image of n voxels per axis and 1 mm spacing whose value at world position x is
// ramp(x), centred where `toWorld` puts it.
double ramp(const Eigen::Vector3d& x)
{
    // Trilinear interpolation reproduces a linear function up to rounding, so a deviation in a
    // warped image points to the deformation and not to sampling. The slopes differ per axis: 2 mm
    // along x changes the value by 4, 2 mm along y by -1.
    return 2.0 * x.x() - 0.5 * x.y() + 1.5 * x.z() + 100.0;
}

std::unique_ptr<SharedImageSet> rampSet(int n, const Eigen::Matrix4d& toWorld = Eigen::Matrix4d::Identity())
{
    ImageDescriptor descriptor(PixelType::Float, Eigen::Vector3i::Constant(n));
    descriptor.setSpacing(Eigen::Vector3d::Ones(), true);
    auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, toWorld));
    // The ramp is evaluated at the world positions of this moment. When a test later moves the
    // image's matrix, the values stay in their voxels and the content travels with the image.
    const Eigen::Matrix4d pixelToWorld = image->descriptorWorld().pixelToWorldMatrix();
    // Casting to a reference throws std::bad_cast if the image is not of type float, so a wrong
    // pixel type cannot pass unnoticed.
    float* values = dynamic_cast<TypedImage<float>&>(*image->mem()).pointer();
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                values[(z * n + y) * n + x] = float(ramp((pixelToWorld * Eigen::Vector4d(x, y, z, 1)).head<3>()));
    auto set = std::make_unique<SharedImageSet>();
    set->add(image);
    return set;
}

// The image's value at world position x, trilinear between voxel centres.
double sample(const SharedImage& image, const Eigen::Vector3d& x)
{
    // Reads the current placement, so an image whose matrix was moved after its creation is
    // sampled where it lies now.
    const ImageDescriptorWorld grid = image.descriptorWorld();
    const Eigen::Vector3d u = (grid.worldToPixelMatrix() * x.homogeneous()).head<3>();
    // floor and not a plain cast, which would round towards zero: -0.3 has to give base -1 with
    // fraction 0.7. All eight neighbours of x must lie inside the image, since the indices are
    // used as they are.
    const Eigen::Vector3i base = u.array().floor().cast<int>();
    const Eigen::Vector3d f = u - base.cast<double>();
    const float* values = dynamic_cast<const TypedImage<float>&>(*image.mem()).pointer();
    double sum = 0.0;
    // The three bits of `corner` choose the lower or upper neighbour along x, y and z: corner 5,
    // binary 101, is the upper one in x and z and the lower one in y.
    for (int corner = 0; corner < 8; ++corner)
    {
        const Eigen::Vector3i at = base + Eigen::Vector3i(corner & 1, (corner >> 1) & 1, corner >> 2);
        double weight = 1.0;
        // Along each axis the lower neighbour weighs 1 - f and the upper one f, so the eight
        // products add up to 1.
        for (int axis = 0; axis < 3; ++axis)
            weight *= (at[axis] == base[axis]) ? 1.0 - f[axis] : f[axis];
        sum += weight * values[(at.z() * grid.height + at.y()) * grid.width + at.x()];
    }
    return sum;
}

// A structure with an 8-vertex mesh around `centre` whose pointwise part translates it by t.
ASCDeformation translatedMesh(AnatomicalStructureCollection& collection, const Eigen::Vector3d& centre,
                              const Eigen::Vector3d& t)
{
    // `centre` is the lowest corner of a 3 mm cube, not its middle. The extra 0.1 * corner shears
    // it slightly along x: corner 7 lies at centre + (3.7, 3, 3).
    auto mesh = std::make_unique<Mesh>();
    for (int corner = 0; corner < 8; ++corner)
        mesh->addVertex(centre + 3.0 * Eigen::Vector3d(corner & 1, (corner >> 1) & 1, corner >> 2) + Eigen::Vector3d(0.1 * corner, 0, 0));
    // Changes the collection passed in: a second call puts a new mesh in the place of "m". The
    // returned deformation belongs to the mesh of the latest call.
    collection.anatomicalStructureByIdentifier("s")->meshes().set("m", std::move(mesh));
    ASCDeformation deformation{ScaledIso3()};
    AnatomicalStructureDeformation part{ScaledIso3()};
    // With unit scale and no rotation the centre has no influence on the result, and the object
    // moves by exactly t. The linear part and the structure's part are identities, so t is the
    // whole deformation.
    part.meshDeformations.emplace("m", AnatomicalStructurePointwiseDeformation(
                                           ScaledIso3(centre, Eigen::Matrix3d::Identity(), t, 1.0), std::nullopt));
    deformation.structureDeformations.emplace("s", std::move(part));
    return deformation;
}

std::shared_ptr<GlDenseDeformation> fieldOf(const SharedImageSet& set)
{
    // Null if the set has no deformation as well as if it has one of another type, so callers
    // assert on the result before using it.
    return std::dynamic_pointer_cast<GlDenseDeformation>(set.deformation());
}

class ApplyASCDeformationTest : public testing::Test
{
protected:
    Testing::ShaderRepository shaders;
    // Constructed without images or collections. applyDeformation takes them as arguments;
    // compute() on this object has no inputs.
    ApplyASCDeformation applier;
    std::unique_ptr<GenericASC> collection = Testing::collectionOf({"s"});
};
}    // namespace

TEST_F(ApplyASCDeformationTest, IsOfferedForOneImageSetAndTwoCollections)
{
    auto first = Testing::collectionOf({"a"});
    auto second = Testing::collectionOf({"a"});
    auto third = Testing::collectionOf({"a"});
    auto images = Testing::imageSet("ct");
    auto otherImages = Testing::imageSet("mr");
    struct Case
    {
        const char* what;
        DataList data;
        bool compatible;
    };
    const Case cases[] = {
        {"one image set and two collections", {images.get(), first.get(), second.get()}, true},
        {"collections first", {first.get(), second.get(), images.get()}, true},
        {"a second image set", {images.get(), first.get(), second.get(), otherImages.get()}, false},
        {"a third collection", {images.get(), first.get(), second.get(), third.get()}, false},
        {"one collection", {images.get(), first.get()}, false},
    };
    for (const Case& c : cases)
    {
        // With a null second argument the call only answers whether the data fit. The call below
        // must give the same answer when it also creates the algorithm.
        EXPECT_EQ(ApplyASCDeformation::createCompatible(c.data, nullptr), c.compatible) << c.what;
        Algorithm* created = nullptr;
        EXPECT_EQ(ApplyASCDeformation::createCompatible(c.data, &created), c.compatible) << c.what;
        // Takes ownership before the first assertion that can leave the test. For incompatible
        // data the pointer is still null and the owner stays empty.
        std::unique_ptr<Algorithm> owned(created);
        if (!c.compatible)
            continue;
        const auto* algorithm = dynamic_cast<ApplyASCDeformation*>(owned.get());
        ASSERT_TRUE(algorithm);
        EXPECT_EQ(algorithm->imageSet(), images.get());
        // First and second follow the order of the collections in the list, wherever the image set
        // stands among them. The order matters because compute() hands them to the registration in
        // different roles.
        EXPECT_EQ(algorithm->firstCollection(), first.get());
        EXPECT_EQ(algorithm->secondCollection(), second.get());
    }
}

TEST_F(ApplyASCDeformationTest, ParametersAreRegisteredInOrderWithTheirDefaults)
{
    std::vector<std::string> names;
    for (const ParameterBase* parameter : applier.parameters())
        names.push_back(parameter->name());
    EXPECT_EQ(names, (std::vector<std::string>{"resolution", "approximateVerticesPerMesh", "useGPU"}));
    EXPECT_EQ(applier.resolution.value(), 1.0);
    EXPECT_EQ(applier.approximateVerticesPerMesh.value(), 100);
    EXPECT_TRUE(applier.useGPU.value());
    // Without a target descriptor, the field's grid is derived from the image and the resolution.
    EXPECT_FALSE(applier.targetDescriptor);
}

// Installs a collection registration for one test and removes it again.
struct InstalledRegistration
{
    // The registration is held by the class and not by an algorithm object, so it outlives the
    // test that sets it. Tying it to a scope removes it even when a failed ASSERT returns early,
    // and later tests start without one.
    explicit InstalledRegistration(ApplyASCDeformation::CollectionRegistration registration)
    {
        ApplyASCDeformation::setCollectionRegistration(std::move(registration));
    }
    ~InstalledRegistration() { ApplyASCDeformation::setCollectionRegistration(nullptr); }
};

TEST_F(ApplyASCDeformationTest, ComputeNeedsItsInputsAndEndsWithTheRegistrationsFailure)
{
    ScopedLogCapture log;
    // The fixture's applier has no inputs, so the run must stop at the missing data before it
    // looks for a registration.
    applier.compute();
    EXPECT_EQ(applier.status(), Algorithm::Error);
    EXPECT_EQ(Testing::applyMessages(log, Log::Error), std::vector<std::string>{"Missing input data"});

    auto second = Testing::collectionOf({"s"});
    auto images = rampSet(4);
    const Eigen::Matrix4d pose = images->matrix();
    // Without an installed registration a run fails as a failed registration does; an
    // installed one's failing status is the run's.
    for (int failure : {-1, int(Algorithm::Error), 4})
    {
        // -1 stands for "no registration installed". Algorithm::Error and 4 are statuses a
        // registration returns; 4 shows that the status is passed on and not replaced by
        // Algorithm::Error.
        SCOPED_TRACE(failure);
        // An optional, so that the installation is conditional and still undone at the end of each
        // pass; the next pass installs its own.
        std::optional<InstalledRegistration> installed;
        if (failure != -1)
            installed.emplace([failure](AnatomicalStructureCollection&, AnatomicalStructureCollection&, Progress*) {
                // The int alternative of the variant signals failure; a successful registration
                // returns the deformation instead.
                return std::variant<ASCDeformation, int>(failure);
            });
        ApplyASCDeformation algorithm(*images, *collection, *second);
        ScopedLogCapture runLog;
        algorithm.compute();
        EXPECT_EQ(algorithm.status(), failure == -1 ? int(Algorithm::Error) : failure);
        EXPECT_EQ(Testing::applyMessages(runLog, Log::Error), std::vector<std::string>{"ASCASCRegistration failed"});
        // The images were moved nowhere and got no field: a failed registration must leave them as
        // they were.
        EXPECT_EQ(images->matrix(), pose);
        EXPECT_FALSE(images->deformation());
    }
}

// Values no run can mean, and a field that could not even cover the image, are refused before
// the registration runs, in one error naming the parameter (never the text of a bad_alloc).
TEST_F(ApplyASCDeformationTest, ComputeRefusesValuesOutsideTheRangeAndFieldsTooLargeBeforeRegistering)
{
    // Counts calls across all algorithms of this test, so the zero checked in the loop also covers
    // the cases before it.
    int registrations = 0;
    InstalledRegistration installed([&](AnatomicalStructureCollection&, AnatomicalStructureCollection&, Progress*) {
        ++registrations;
        return std::variant<ASCDeformation, int>(int(Algorithm::Error));
    });
    auto second = Testing::collectionOf({"s"});
    // 8 voxels of 100 mm along each axis.
    ImageDescriptor descriptor(PixelType::Float, Eigen::Vector3i::Constant(8));
    // The large voxels give an 800 mm extent with little memory. At 0.1 mm that asks for 800 / 0.1
    // = 8000 voxels per axis, or 5.12e11 in all, far above the limit of 134217728.
    descriptor.setSpacing(Eigen::Vector3d::Constant(100.0), true);
    SharedImageSet images;
    images.add(std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, Eigen::Matrix4d::Identity())));
    const std::string fieldTooLarge = "\"resolution\" 0.1 mm implies a displacement field of 8000 x 8000 x 8000 voxels, "
                                      "more than the 134217728 (2^27) a grid may hold";
    struct Case
    {
        double resolution;
        int verticesPerMesh;
        std::string error;
    };
    // The first four cases break a parameter's range, NaN included, which fails ordinary
    // comparisons. In the last one both values are within range, 0.1 being the lower bound itself,
    // and only their combination with the image is refused.
    const Case cases[] = {
        {1e-6, 100, "the parameter \"resolution\" is 1e-06, but it takes a number from 0.1 to 100"},
        {std::nan(""), 100, "the parameter \"resolution\" is nan, but it takes a number from 0.1 to 100"},
        {1.0, 1000000000,
         "the parameter \"approximateVerticesPerMesh\" is 1000000000, but it takes an integer from 0 to 100000"},
        {1.0, -1, "the parameter \"approximateVerticesPerMesh\" is -1, but it takes an integer from 0 to 100000"},
        {0.1, 100, fieldTooLarge},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        ApplyASCDeformation algorithm(images, *collection, *second);
        // setValue takes values outside the range without complaint; compute() is what checks
        // them.
        algorithm.resolution.setValue(c.resolution);
        algorithm.approximateVerticesPerMesh.setValue(c.verticesPerMesh);
        ScopedLogCapture log;
        algorithm.compute();
        EXPECT_EQ(algorithm.status(), Algorithm::Error);
        EXPECT_EQ(Testing::applyMessages(log, Log::Error), std::vector<std::string>{c.error});
        EXPECT_EQ(registrations, 0);
        EXPECT_FALSE(images.deformation());
    }
    // No vertices drawn from meshes is a sampling of its own (keypoints still count): it
    // reaches the registration.
    ApplyASCDeformation noMeshSamples(images, *collection, *second);
    // 100 and 0 are the ends of their ranges, so this run also shows that the bounds themselves
    // are accepted.
    noMeshSamples.resolution.setValue(100.0);
    noMeshSamples.approximateVerticesPerMesh.setValue(0);
    noMeshSamples.compute();
    // Exactly this run got as far as the registration, whose error then ended it.
    EXPECT_EQ(registrations, 1);
    // The field of a registration, made on the same grid, is refused alike.
    applier.resolution.setValue(0.1);
    ScopedLogCapture log;
    // Calls the grid creation directly, without compute(), so the size limit must be enforced
    // there too. The caller gets a null pointer.
    EXPECT_EQ(applier.createEmptyDeformation(*images.get(-1), nullptr), nullptr);
    EXPECT_EQ(Testing::applyMessages(log, Log::Error), std::vector<std::string>{fieldTooLarge});
}

TEST_F(ApplyASCDeformationTest, ComputeDeformsTheImagesByTheInvertedRegistrationResult)
{
    // Only addresses are recorded, to check that the registration gets the very collections given
    // to the algorithm and in which roles: the first as fixed, the second as moving.
    const AnatomicalStructureCollection* registeredFixed = nullptr;
    const AnatomicalStructureCollection* registeredMoving = nullptr;
    InstalledRegistration installed([&](AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving,
                                        Progress*) {
        registeredFixed = &fixed;
        registeredMoving = &moving;
        // Moves by 5 mm along x and leaves structure "s" without a deformation of its own, so the
        // whole result can be expressed by the image's matrix.
        ASCDeformation deformation(
            ScaledIso3(Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), Eigen::Vector3d(5, 0, 0), 1.0));
        deformation.structureDeformations.emplace("s", AnatomicalStructureDeformation(ScaledIso3()));
        return std::variant<ASCDeformation, int>(std::move(deformation));
    });
    auto second = Testing::collectionOf({"s"});
    auto images = rampSet(4, Testing::translation(1, 1, 1));
    ApplyASCDeformation algorithm(*images, *collection, *second);
    algorithm.compute();
    EXPECT_EQ(algorithm.status(), Algorithm::Success);
    EXPECT_EQ(registeredFixed, collection.get());
    EXPECT_EQ(registeredMoving, second.get());
    // The registration maps the fixed collection to the moving one, and compute() applies the
    // inverse: the image starts at x = 1 and ends at 1 - 5 = -4.
    EXPECT_TRUE(images->get(-1)->matrixToWorld().isApprox(Testing::translation(-4, 1, 1)));
}

TEST_F(ApplyASCDeformationTest, ADeformationEqualToItsLinearPartMovesThePosesAndRemovesTheField)
{
    for (bool invert : {false, true})
    {
        SCOPED_TRACE(invert);
        auto set = rampSet(4, Testing::translation(1, 1, 1));
        // An existing field has to be present beforehand, or the check that it is removed would
        // hold trivially.
        set->setDeformation(std::make_shared<GlDenseDeformation>());
        ASCDeformation deformation(ScaledIso3(Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), Eigen::Vector3d(5, 0, 0), 1.0));
        deformation.structureDeformations.emplace("s", AnatomicalStructureDeformation(ScaledIso3()));
        EXPECT_EQ(applier.applyDeformation(*set, *collection, deformation, nullptr, invert, nullptr), 0);
        // From x = 1 the image goes to 6, or to -4 when inverted.
        EXPECT_TRUE(set->get(-1)->matrixToWorld().isApprox(Testing::translation(invert ? -4 : 6, 1, 1)));
        EXPECT_FALSE(set->deformation());
    }
}

TEST_F(ApplyASCDeformationTest, WithoutSamplesOnlyTheLinearPartMovesAndTheOldFieldStays)
{
    // The empty graph provides no positions to sample. Its pointwise part below keeps the
    // deformation from counting as purely linear, so the search for samples is reached at all.
    collection->anatomicalStructureByIdentifier("s")->graphs().set("g", std::make_unique<Graph>());
    ASCDeformation deformation(ScaledIso3(Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 2, 0), 1.0));
    AnatomicalStructureDeformation part{ScaledIso3()};
    part.graphDeformations.emplace("g", AnatomicalStructurePointwiseDeformation(Eigen::Vector3d::Zero()));
    deformation.structureDeformations.emplace("s", std::move(part));
    auto set = rampSet(4);
    // Kept as a pointer so the test can tell whether the set still holds the same field object and
    // not merely some field.
    const auto old = std::make_shared<GlDenseDeformation>();
    set->setDeformation(old);
    ScopedLogCapture log;
    // Finding no samples is reported as a warning and not as a failure: the linear part was
    // applied and the result is 0.
    EXPECT_EQ(applier.applyDeformation(*set, *collection, deformation, nullptr, false, nullptr), 0);
    EXPECT_EQ(Testing::applyMessages(log, Log::Warning), std::vector<std::string>{"No keypoints for nonlinear part to apply found."});
    EXPECT_EQ(set->deformation(), old);
    EXPECT_TRUE(set->get(-1)->matrixToWorld().isApprox(Testing::translation(0, 2, 0)));
}

// The image content at a sampled position p ends up at D(p): a mesh moved by t carries the
// whole image along by t, whichever device fills the field.
TEST_F(ApplyASCDeformationTest, AnImageWarpedThroughTheFieldFollowsOneTranslatedStructure)
{
    // Three different components, one negative, so that swapped axes or a wrong sign change the
    // sampled values.
    const Eigen::Vector3d t(2.0, -1.0, 0.5);
    const ASCDeformation deformation = translatedMesh(*collection, Eigen::Vector3d(-2, -2, -2), t);
    for (bool gpu : {true, false})
    {
        SCOPED_TRACE(gpu);
        applier.useGPU.setValue(gpu);
        // A fresh set for each device, because applying a deformation alters the set it is given.
        auto set = rampSet(12);
        ScopedLogCapture log;
        ASSERT_EQ(applier.applyDeformation(*set, *collection, deformation, nullptr, false, nullptr), 0);
        // Asking for the GPU where OpenGL is unavailable leads to one warning, and the field is
        // filled on the CPU instead. The remaining expectations are the same either way.
        EXPECT_EQ(Testing::applyMessages(log, Log::Warning).size(), gpu && !Testing::glAvailable() ? 1u : 0u);
        const std::shared_ptr<GlDenseDeformation> field = fieldOf(*set);
        ASSERT_TRUE(field);
        const ImageDescriptor layout = field->displacementField().descriptor();
        EXPECT_EQ(layout.pixelType, PixelType::Float);
        EXPECT_EQ(layout.channels, 3);
        // A 12 mm extent at 1 mm takes 13 voxels.
        EXPECT_EQ(layout.dimensions(), Eigen::Vector3i::Constant(13));
        EXPECT_EQ(bool(field->displacementField().hasGl()), gpu && Testing::glAvailable());
        // The field covers where the deformed image lies: the image's region moved by t.
        EXPECT_TRUE(field->displacementField().matrixToWorld().isApprox(Testing::translation(t.x(), t.y(), t.z()), 1e-4));
        for (const Eigen::Vector3d& x : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1.5, 2.25, -3), Eigen::Vector3d(-1, 3, 2)})
        {
            // The field maps backwards: it takes a position in the deformed image to the position
            // in the stored image its value comes from. Hence the image is sampled at `source` and
            // not at x.
            const Eigen::Vector3d source = field->transformPoint(x);
            // For x = 0 the content comes from -t = (-2, 1, -0.5), where the ramp is -4 - 0.5 -
            // 0.75 + 100 = 94.75.
            EXPECT_NEAR(sample(*set->get(-1), source), ramp(x - t), 1e-3) << x.transpose();
        }
    }
}

TEST_F(ApplyASCDeformationTest, InvertedTheContentAtTheTargetEndsUpAtTheSample)
{
    const Eigen::Vector3d t(2.0, -1.0, 0.5);
    const ASCDeformation deformation = translatedMesh(*collection, Eigen::Vector3d(-2, -2, -2), t);
    auto set = rampSet(12);
    ASSERT_EQ(applier.applyDeformation(*set, *collection, deformation, nullptr, true, nullptr), 0);
    const std::shared_ptr<GlDenseDeformation> field = fieldOf(*set);
    ASSERT_TRUE(field);
    const Eigen::Vector3d x(0.5, 1, -1);
    // Inverting turns the sign of t around: x + t is (2.5, 0, -0.5), and the ramp there is 5 - 0 -
    // 0.75 + 100 = 104.25.
    EXPECT_NEAR(sample(*set->get(-1), field->transformPoint(x)), ramp(x + t), 1e-3);
}

TEST_F(ApplyASCDeformationTest, AFieldWhoseBufferFitsIsRefilledInPlace)
{
    const ASCDeformation deformation = translatedMesh(*collection, Eigen::Vector3d::Zero(), Eigen::Vector3d(1, 0, 0));
    auto set = rampSet(8);
    ASSERT_EQ(applier.applyDeformation(*set, *collection, deformation, nullptr, false, nullptr), 0);
    const std::shared_ptr<GlDenseDeformation> first = fieldOf(*set);
    ASSERT_TRUE(first);
    // The vertices are the same as before and only the translation differs, so the grid keeps its
    // size and the buffer still fits.
    const ASCDeformation further = translatedMesh(*collection, Eigen::Vector3d::Zero(), Eigen::Vector3d(0, 3, 0));
    int announced = 0;
    // Connected after the first application, so the counter sees the second one alone.
    set->signalDataChanged.connect([&announced] { ++announced; });
    ASSERT_EQ(applier.applyDeformation(*set, *collection, further, nullptr, false, nullptr), 0);
    EXPECT_EQ(fieldOf(*set), first);
    // Only the linear part's move is announced: no field is attached anew.
    EXPECT_EQ(announced, 1);
    // The new translation has replaced the old one. Had the two been added up, the point would map
    // to (-1, -3, 0).
    EXPECT_TRUE(first->transformPoint(Eigen::Vector3d::Zero()).isApprox(Eigen::Vector3d(0, -3, 0), 1e-4));

    // A coarser resolution needs fewer voxels, so the old buffer no longer fits the grid and a new
    // field is made.
    applier.resolution.setValue(2.0);
    ASSERT_EQ(applier.applyDeformation(*set, *collection, further, nullptr, false, nullptr), 0);
    // `first` keeps the old field alive, so the new one cannot happen to be allocated at the same
    // address.
    EXPECT_NE(fieldOf(*set), first);
}

TEST_F(ApplyASCDeformationTest, TheTargetGridIsKeptWithThreeFloatChannels)
{
    const ASCDeformation deformation = translatedMesh(*collection, Eigen::Vector3d::Zero(), Eigen::Vector3d(1, 0, 0));
    // Three different dimensions would expose swapped axes. The pixel type and the single channel
    // are unsuitable for displacement vectors, so they must be replaced while the geometry is
    // kept.
    ImageDescriptor layout(PixelType::UnsignedShort, Eigen::Vector3i(3, 5, 7), 1);
    layout.setSpacing(Eigen::Vector3d(2, 2, 2), true);
    // A given target fixes the grid: neither the applier's resolution nor the region of the
    // deformed image has a say in it.
    applier.targetDescriptor = ImageDescriptorWorld(layout, Testing::translation(4, 0, 0));
    auto set = rampSet(6);
    ASSERT_EQ(applier.applyDeformation(*set, *collection, deformation, nullptr, false, nullptr), 0);
    const std::shared_ptr<GlDenseDeformation> field = fieldOf(*set);
    ASSERT_TRUE(field);
    const ImageDescriptor d = field->displacementField().descriptor();
    EXPECT_EQ(d.dimensions(), Eigen::Vector3i(3, 5, 7));
    EXPECT_EQ(d.spacing, Eigen::Vector3d::Constant(2));
    EXPECT_EQ(d.pixelType, PixelType::Float);
    EXPECT_EQ(d.channels, 3);
    EXPECT_TRUE(field->displacementField().matrixToWorld().isApprox(Testing::translation(4, 0, 0)));
}

TEST_F(ApplyASCDeformationTest, OneStructuresDeformationWarpsItsImagesAlike)
{
    const Eigen::Vector3d t(0, 0, 1.5);
    // Called for the mesh it puts into the collection and for the part of "s"; the collection-wide
    // linear part is passed separately below.
    const ASCDeformation deformation = translatedMesh(*collection, Eigen::Vector3d(-1, -1, -1), t);
    const AnatomicalStructure& structure = *collection->anatomicalStructureByIdentifier("s");
    auto set = rampSet(10);
    const ScaledIso3 identity;
    ASSERT_EQ(applier.applyDeformationSingleAS(*set, structure, identity, deformation.structureDeformations.at("s"),
                                               nullptr, false, nullptr),
              0);
    const std::shared_ptr<GlDenseDeformation> field = fieldOf(*set);
    ASSERT_TRUE(field);
    const Eigen::Vector3d x(1, -1, 0.5);
    // x - t is (1, -1, -1), where the ramp is 2 + 0.5 - 1.5 + 100 = 101.
    EXPECT_NEAR(sample(*set->get(-1), field->transformPoint(x)), ramp(x - t), 1e-3);

    // A linear structure deformation within 1e-6 of the identity removes the field.
    EXPECT_EQ(applier.applyDeformationSingleAS(*set, structure, identity, AnatomicalStructureDeformation(ScaledIso3()),
                                               nullptr, false, nullptr),
              0);
    // The set still had the field of the first call, so a null pointer here means that the second
    // call took it away.
    EXPECT_FALSE(set->deformation());
}

TEST_F(ApplyASCDeformationTest, AGridWithoutVoxelsFailsAfterTheLinearPartMoved)
{
    const ASCDeformation deformation = translatedMesh(*collection, Eigen::Vector3d::Zero(), Eigen::Vector3d(1, 0, 0));
    // compute() would refuse these values, but applyDeformation is called directly, so the failure
    // has to come from the creation of the grid.
    for (double resolution : {0.0, -1.0, std::nan("")})
    {
        SCOPED_TRACE(resolution);
        applier.resolution.setValue(resolution);
        auto set = rampSet(4);
        ScopedLogCapture log;
        // 1 reports the failure to the caller, in contrast to the 0 returned when merely no
        // samples were found.
        EXPECT_EQ(applier.applyDeformation(*set, *collection, deformation, nullptr, false, nullptr), 1);
        EXPECT_EQ(Testing::applyMessages(log, Log::Error), std::vector<std::string>{"Failed to get/create suitable deformation"});
        EXPECT_FALSE(set->deformation());
    }
}
