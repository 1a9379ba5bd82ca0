/*
 * Checks a dense deformation, which takes a point x to globalPart(x + u(x)), with u a displacement
 * field on a voxel grid. It holds one field for points and one for images through shared pointers;
 * a missing one can be derived from the other on request and is then kept. The helpers build
 * fields from a function of world position and reach into their raw float buffers. The tests pull
 * fields back into a moved frame, derive, share, clone and zero them, and add their displacements
 * to an image.
 */
#include "model/AnatomicalStructureDenseDeformation.h"

#include "imagemath/PolyWrapper.h"
#include "imagemath/Scalar.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/TypedImage.h"
#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <numbers>

using namespace Revududu;
using Revududu::Testing::expectSameFields;
using Revududu::Testing::rotationAbout;

namespace
{
// The pointer leads into the field's own buffer, three consecutive floats per voxel, so a write
// through it is seen by everyone who shares the field. The cast is unchecked and needs a field of
// PixelType::Float, such as `field` makes.
float* vectors(GlDenseDeformation& field)
{
    return static_cast<TypedImage<float>*>(field.displacementField().mem())->pointer();
}

Eigen::Vector3d vectorAt(GlDenseDeformation& field, int voxel)
{
    const float* v = vectors(field) + 3 * voxel;
    return {v[0], v[1], v[2]};
}

// A field of n³ voxels of 2 mm placed by `toWorld`, every vector set by f(world position).
template <class F>
std::shared_ptr<GlDenseDeformation> field(int n, const Eigen::Matrix4d& toWorld, F f)
{
    ImageDescriptor d(PixelType::Float, Eigen::Vector3i::Constant(n), 3);
    d.spacing = Eigen::Vector3d::Constant(2.0);
    auto result = std::make_shared<GlDenseDeformation>(ImageDescriptorWorld(d, toWorld));
    // The matrix comes from the finished field because it accounts for spacing as well as
    // `toWorld`; f can then be given world positions instead of voxel indices.
    const Eigen::Matrix4d pixelToWorld = result->displacementField().descriptorWorld().pixelToWorldMatrix();
    float* v = vectors(*result);
    // The index i runs on across all three loops with x fastest, so voxel (x, y, z) has the index
    // x + n * (y + n * z).
    for (int z = 0, i = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x, ++i)
            {
                const Eigen::Vector3d u = f((pixelToWorld * Eigen::Vector4d(x, y, z, 1)).head<3>());
                for (int c = 0; c < 3; ++c)
                    v[3 * i + c] = float(u[c]);
            }
    return result;
}

// The displacements follow 40 mm waves of at most 2 mm per component, so no slope exceeds 2 * 2π /
// 40, about 0.31. That keeps x + u(x) one-to-one, which deriving the inverse field depends on.
std::shared_ptr<GlDenseDeformation> smoothField(int n = 24)
{
    const double k = 2.0 * std::numbers::pi / 40.0;
    return field(n, Eigen::Matrix4d::Identity(), [k](const Eigen::Vector3d& p) {
        return Eigen::Vector3d(2.0 * std::sin(k * p.y()), 1.5 * std::cos(k * p.x()), std::sin(k * (p.x() + p.z())));
    });
}

// Where the point map of a dense deformation takes x: globalPart(x + u(x)).
Eigen::Vector3d pointMap(const AnatomicalStructureDenseDeformation& d, const Eigen::Vector3d& x)
{
    return d.globalPart * d.pointField->transformPoint(x);
}

std::unique_ptr<SharedImage> displacementImage(const ImageDescriptorWorld& grid)
{
    // Assigning to an ImageDescriptor drops the placement, so the grid's matrix is passed on
    // separately. Size and spacing carry over, while pixel type and channels are set to what a
    // displacement image needs.
    ImageDescriptor d = grid;
    d.pixelType = PixelType::Float;
    d.channels = 3;
    return std::make_unique<SharedImage>(ImageDescriptorWorld(d, grid.matrixToWorld));
}
}    // namespace

TEST(AnatomicalStructureDenseDeformationTest, PullBackRewritesThePointMapForTheMovedFrame)
{
    const ScaledIso3 quarterTurn({3, -2, 1}, rotationAbout({0, 0, 1}, std::numbers::pi / 2), {0.5, 0, 0}, 1.0);
    const ScaledIso3 scaled({1, 1, 1}, Eigen::Matrix3d::Identity(), {0, 0, 0}, 2.0);
    ScaledIso3 shift;
    shift.translation = {4, -6, 2};
    for (const ScaledIso3& t : {quarterTurn, scaled, shift})
    {
        AnatomicalStructureDenseDeformation d(ScaledIso3({0, 0, 0}, rotationAbout({1, 0, 0}, 0.2), {1, 2, 3}, 1.1),
                                              smoothField(), smoothField());
        // The reference needs a field of its own, because a plain copy would share the one that
        // the pull-back rewrites in place. The clone is released and cast to the concrete type,
        // and the new shared pointer takes ownership at once.
        const AnatomicalStructureDenseDeformation before(d.globalPart, std::shared_ptr<GlDenseDeformation>(
                                                                           static_cast<GlDenseDeformation*>(d.pointField->clone().release())));
        const Eigen::Matrix4d gridBefore = d.imageField->displacementField().matrixToWorld();
        const Eigen::Vector3d vectorBefore = vectorAt(*d.imageField, 100);
        d.inplacePullbackAsVectorField(t);

        // Only the input side changes frame: the point t⁻¹(x) of the moved frame must land exactly
        // where x landed before.
        for (const Eigen::Vector3d& x : {Eigen::Vector3d(10, 12, 8), Eigen::Vector3d(20, 5, 30), Eigen::Vector3d(15, 15, 15)})
            EXPECT_LT((pointMap(d, t.inverse() * x) - pointMap(before, x)).norm(), 1e-5) << x.transpose();
        // The image field gets the same treatment.
        EXPECT_TRUE(d.imageField->displacementField().matrixToWorld().isApprox(t.inverse().toMatrix() * gridBefore));
        // Displacements are differences between points, so just the linear part of t⁻¹ acts on
        // them, while the grid's matrix takes the translation too.
        const Eigen::Matrix3d linear = t.inverse().toMatrix().topLeftCorner<3, 3>();
        EXPECT_LT((vectorAt(*d.imageField, 100) - linear * vectorBefore).norm(), 1e-5);
    }
    // The examples: a 90° turn about z turns a vector (1, 0, 0) into (0, -1, 0); a scale of 2
    // halves it; a similarity without a centre only moves the grid, by -t.
    struct Case
    {
        ScaledIso3 transform;
        Eigen::Vector3d vector;
    };
    for (const Case& c : {Case{quarterTurn, {0, -1, 0}}, Case{scaled, {0.5, 0, 0}}, Case{shift, {1, 0, 0}}})
    {
        AnatomicalStructureDenseDeformation d(ScaledIso3(), field(2, Eigen::Matrix4d::Identity(), [](const Eigen::Vector3d&) {
            return Eigen::Vector3d(1, 0, 0);
        }));
        d.inplacePullbackAsVectorField(c.transform);
        EXPECT_LT((vectorAt(*d.pointField, 0) - c.vector).norm(), 1e-7);
    }
    AnatomicalStructureDenseDeformation moved(ScaledIso3(), smoothField(2));
    moved.inplacePullbackAsVectorField(shift);
    Eigen::Matrix4d expected = Eigen::Matrix4d::Identity();
    expected.topRightCorner<3, 1>() = -shift.translation;
    EXPECT_TRUE(moved.pointField->displacementField().matrixToWorld().isApprox(expected));
}

TEST(AnatomicalStructureDenseDeformationTest, TheIdentityPullBackAndLeftMultiplyLeaveTheFieldsAlone)
{
    AnatomicalStructureDenseDeformation d(ScaledIso3({1, 0, 0}, rotationAbout({0, 1, 0}, 0.4), {0, 0, 1}, 1.5),
                                          smoothField(4));
    const Eigen::Vector3d vector = vectorAt(*d.pointField, 5);
    const ScaledIso3 global = d.globalPart;
    // The comparisons that follow are exact, so an identity pull-back may not even resample or
    // round the field.
    d.inplacePullbackAsVectorField(ScaledIso3());
    expectSameFields(d.globalPart, global, 0.0);
    EXPECT_EQ(vectorAt(*d.pointField, 5), vector);
    EXPECT_EQ(d.pointField->displacementField().matrixToWorld(), Eigen::Matrix4d::Identity());

    const ScaledIso3 left({0, 0, 0}, rotationAbout({0, 0, 1}, 1.0), {3, 3, 3}, 0.5);
    // A left factor acts after the displacement, so it can be absorbed into globalPart without
    // touching the field or its grid.
    d.inplaceLeftMultiply(left);
    Testing::expectSameMapping(d.globalPart, left * global);
    EXPECT_EQ(vectorAt(*d.pointField, 5), vector);
    EXPECT_EQ(d.pointField->displacementField().matrixToWorld(), Eigen::Matrix4d::Identity());
}

TEST(AnatomicalStructureDenseDeformationTest, AMissingFieldIsDerivedOnceOnRequest)
{
    const AnatomicalStructureDenseDeformation d(ScaledIso3(), smoothField());
    EXPECT_EQ(d.imageDeformation(false), nullptr);
    EXPECT_EQ(d.imageField, nullptr) << "nothing derived without being asked to";

    // The derived field is stored in the object even though `d` is const. The returned pointer is
    // not an owner; it refers to the field held by imageField.
    GlDenseDeformation* derived = d.imageDeformation(true);
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(d.imageField.get(), derived);
    EXPECT_EQ(d.pointField->displacementField().deformation().get(), d.pointField.get())
        << "the point field's image carries the point field";
    for (const Eigen::Vector3d& p : {Eigen::Vector3d(10, 10, 10), Eigen::Vector3d(-8, 14, 6)})
        EXPECT_LT((d.pointField->transformPoint(derived->transformPoint(p)) - p).norm(), 0.05);

    // A second request returns the kept field: changing the point field does not invert again.
    const Eigen::Vector3d kept = vectorAt(*derived, 300);
    // A fresh inversion would pick up this jump of 50. The derived field does not follow later
    // edits of its source, so code that changes one field cannot expect the other to be updated.
    vectors(*d.pointField)[3 * 300] += 50.0f;
    EXPECT_EQ(d.imageDeformation(true), derived);
    EXPECT_EQ(vectorAt(*derived, 300), kept);

    const AnatomicalStructureDenseDeformation imageOnly(ScaledIso3(), nullptr, smoothField(8));
    EXPECT_EQ(imageOnly.pointDeformation(false), nullptr);
    EXPECT_NE(imageOnly.pointDeformation(true), nullptr);

    // With no field to start from, asking for a derivation still gives null, so callers have to
    // check the result.
    const AnatomicalStructureDenseDeformation none{ScaledIso3()};
    for (bool compute : {false, true})
    {
        EXPECT_EQ(none.imageDeformation(compute), nullptr);
        EXPECT_EQ(none.pointDeformation(compute), nullptr);
    }
}

TEST(AnatomicalStructureDenseDeformationTest, FieldsDieWithTheirLastOutsideHolder)
{
    std::weak_ptr<GlDenseDeformation> pointField;
    std::weak_ptr<GlDenseDeformation> imageField;
    {
        const AnatomicalStructureDenseDeformation d(ScaledIso3(), smoothField(6));
        // Deriving first makes sure that both fields exist. A field's image leads back to the
        // field, and if that link owned it, the two would keep each other alive and the weak
        // pointers would not expire.
        ASSERT_NE(d.imageDeformation(true), nullptr);
        pointField = d.pointField;
        imageField = d.imageField;
    }
    EXPECT_TRUE(pointField.expired());
    EXPECT_TRUE(imageField.expired());
}

TEST(AnatomicalStructureDenseDeformationTest, CopiesShareTheFieldsAndClonesShareNothing)
{
    AnatomicalStructureDenseDeformation original(ScaledIso3(), smoothField(6), smoothField(6));
    AnatomicalStructureDenseDeformation clone = original.clone();
    AnatomicalStructureDenseDeformation copy = original;
    EXPECT_EQ(copy.pointField, original.pointField);

    // Zeroing writes into the shared buffers, so it reaches the original through the copy. The
    // clone has buffers of its own and keeps its values.
    copy.zeroDeformations();
    EXPECT_EQ(vectorAt(*original.pointField, 7), Eigen::Vector3d::Zero());
    EXPECT_EQ(vectorAt(*original.imageField, 7), Eigen::Vector3d::Zero());
    EXPECT_NE(vectorAt(*clone.pointField, 7), Eigen::Vector3d::Zero());
    EXPECT_NE(vectorAt(*clone.imageField, 7), Eigen::Vector3d::Zero());
    EXPECT_NE(clone.pointField, original.pointField);

    // A field derived through one copy stays in that copy.
    const AnatomicalStructureDenseDeformation pointOnly(ScaledIso3(), smoothField(6));
    const AnatomicalStructureDenseDeformation sibling = pointOnly;
    ASSERT_NE(sibling.imageDeformation(true), nullptr);
    EXPECT_EQ(pointOnly.imageField, nullptr);

    AnatomicalStructureDenseDeformation none{ScaledIso3()};
    // Zeroing and cloning must both cope with null fields, and the clone's point field stays null
    // too.
    none.zeroDeformations();
    EXPECT_EQ(none.clone().pointField, nullptr);
}

TEST(AnatomicalStructureDenseDeformationTest, ApplyingAddsTheDisplacementOfTheImageField)
{
    // With every similarity the identity, the image field resampled onto the target grid.
    const auto constant = field(4, Eigen::Matrix4d::Identity(), [](const Eigen::Vector3d& p) {
        return Eigen::Vector3d(1.0, p.x() >= 0 ? 2.0 : -2.0, 0.25);
    });
    const AnatomicalStructureDenseDeformation d(ScaledIso3(), nullptr, constant);
    std::unique_ptr<SharedImage> target = displacementImage(constant->displacementField().descriptorWorld());
    // Starting from 1 tells adding apart from overwriting: a vector (1, 2, 0.25) has to give (2,
    // 3, 1.25).
    std::fill_n(static_cast<TypedImage<float>*>(target->mem())->pointer(), 4 * 4 * 4 * 3, 1.0f);
    d.applyDeformation(*target, ScaledIso3(), ScaledIso3(), nullptr);
    for (int v = 0; v < 64; ++v)
        EXPECT_EQ(vectorAt(*constant, v) + Eigen::Vector3d::Ones(),
                  Eigen::Vector3d(static_cast<TypedImage<float>*>(target->mem())->pointer()[3 * v],
                                  static_cast<TypedImage<float>*>(target->mem())->pointer()[3 * v + 1],
                                  static_cast<TypedImage<float>*>(target->mem())->pointer()[3 * v + 2]));

    // A zero field adds B(L⁻¹(x)) − x: with B a scale of 2 about the origin and L a shift by
    // (1, 0, 0), 2(x − (1, 0, 0)) − x.
    const auto zero = field(3, Eigen::Matrix4d::Identity(), [](const Eigen::Vector3d&) { return Eigen::Vector3d::Zero(); });
    ScaledIso3 placement;
    placement.translation = {1, 0, 0};
    const ScaledIso3 doubling({0, 0, 0}, Eigen::Matrix3d::Identity(), {0, 0, 0}, 2.0);
    const AnatomicalStructureDenseDeformation z(ScaledIso3(), nullptr, zero);
    // The sides 5, 4 and 3 are unequal, so swapped axes would show, and they give the 60 voxels of
    // the loop.
    ImageDescriptorWorld grid(ImageDescriptor(PixelType::Float, {5, 4, 3}, 3), Eigen::Matrix4d::Identity());
    grid.matrixToWorld.topRightCorner<3, 1>() = Eigen::Vector3d(7, -2, 3);
    std::unique_ptr<SharedImage> accumulator = displacementImage(grid);
    // At x = (7, -2, 3) the added vector is 2 * (6, -2, 3) - (7, -2, 3) = (5, -2, 3). The
    // comparison counts on the new image starting at zero.
    z.applyDeformation(*accumulator, placement, doubling, nullptr);
    const Eigen::Matrix4d pixelToWorld = accumulator->descriptorWorld().pixelToWorldMatrix();
    const float* a = static_cast<TypedImage<float>*>(accumulator->mem())->pointer();
    for (int v = 0; v < 60; ++v)
    {
        // Splits the running index with x fastest: v = 47 gives (2, 1, 2), since 2 + 5 * 1 + 20 *
        // 2 = 47.
        const Eigen::Vector3d x = (pixelToWorld * Eigen::Vector4d(v % 5, v / 5 % 4, v / 20, 1)).head<3>();
        EXPECT_LT((Eigen::Vector3d(a[3 * v], a[3 * v + 1], a[3 * v + 2]) - (2.0 * (x - Eigen::Vector3d(1, 0, 0)) - x)).norm(),
                  1e-5);
    }

    // A weight of 0 leaves the image as it was, and so does a deformation without any field.
    const std::vector<float> before(a, a + 60 * 3);
    const auto nothing = ImageMath::internal::makePolyWrapper(ImageMath::Scalar<double>(0.0));
    z.applyDeformation(*accumulator, placement, doubling, nothing.get());
    // Here the weight is null, which applied the displacement in full above. It is the lack of
    // both fields that makes the call do nothing, even though the two similarities alone would
    // give a displacement.
    AnatomicalStructureDenseDeformation(ScaledIso3()).applyDeformation(*accumulator, placement, doubling, nullptr);
    EXPECT_EQ(std::vector<float>(a, a + 60 * 3), before);
}
