#include "model/ApplyStructureDeformation.h"

#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

using namespace Revududu;
using Revududu::Testing::expectSameFields;
using Revududu::Testing::expectSameMapping;
using Revududu::Testing::probePoints;
using Revududu::Testing::rotationAbout;

namespace
{
const ScaledIso3 pointwiseLinear({0, 1, 0}, rotationAbout({1, 0, 0}, 0.7), {0.5, 0, -1}, 0.8);
const std::vector<Eigen::Vector3d> displacements = {{0.1, 0, 0}, {0, 0.2, 0}, {0, 0, -0.3}};
const Eigen::Vector3d keypoint(2, -1, 4);
const Eigen::Vector3d keypointShift(0.5, 0.25, -1);

AnatomicalStructureDeformation deformation(const ScaledIso3& global)
{
    AnatomicalStructureDeformation d(global);
    for (auto* parts : {&d.meshDeformations, &d.pointCloudDeformations, &d.graphDeformations, &d.splineDeformations})
        parts->emplace("object", AnatomicalStructurePointwiseDeformation(pointwiseLinear, displacements));
    d.keypointDisplacements["keypoint"] = {keypoint, keypointShift};
    return d;
}

// The extra similarities the re-expression is tried with: the frame X it builds is
// transform * frameDeformation.globalPart.
struct Frame
{
    const char* name;
    ScaledIso3 transform;
    ScaledIso3 frameGlobal;
};

std::vector<Frame> frames()
{
    ScaledIso3 shift;
    shift.translation = {3, 0, -2};
    return {
        {"identity", ScaledIso3(), ScaledIso3()},
        {"pure translation", shift, ScaledIso3()},
        {"similarity after a translation", ScaledIso3({1, 1, 1}, rotationAbout({0, 0, 1}, 0.6), {2, 0, 1}, 1.5),
         shift},
        {"similarity after a similarity", ScaledIso3({0, 0, 0}, rotationAbout({1, 1, 0}, -0.4), {0, 5, 0}, 2.0),
         ScaledIso3({4, 0, 0}, rotationAbout({0, 1, 0}, 1.2), {0, 0, 3}, 0.5)},
    };
}

void expectReexpressed(const AnatomicalStructureDeformation& out, const AnatomicalStructureDeformation& original,
                       const ScaledIso3& x)
{
    // The result carries X(p) to X(original(p)), for the global part and each linear part.
    for (const Eigen::Vector3d& p : probePoints())
        EXPECT_LT((out.globalPart * (x * p) - x * (original.globalPart * p)).norm(), 1e-8);
    const Eigen::Matrix3d linear = x.center ? Eigen::Matrix3d(x.scale * x.rotation) : Eigen::Matrix3d::Identity();
    for (const auto* parts : {&out.meshDeformations, &out.pointCloudDeformations, &out.graphDeformations,
                              &out.splineDeformations})
    {
        ASSERT_EQ(parts->size(), 1u);
        const AnatomicalStructurePointwiseDeformation& part = parts->at("object");
        for (const Eigen::Vector3d& p : probePoints())
            EXPECT_LT((part.linearPart * (x * p) - x * (pointwiseLinear * p)).norm(), 1e-8);
        ASSERT_TRUE(part.displacements);
        ASSERT_EQ(part.displacements->size(), displacements.size());
        for (std::size_t i = 0; i < displacements.size(); ++i)
            EXPECT_LT(((*part.displacements)[i] - linear * displacements[i]).norm(), 1e-12);
    }
    ASSERT_EQ(out.keypointDisplacements.size(), 1u);
    const auto& [position, shift] = out.keypointDisplacements.at("keypoint");
    EXPECT_LT((position - x * keypoint).norm(), 1e-9);
    EXPECT_LT((position + shift - x * Eigen::Vector3d(keypoint + keypointShift)).norm(), 1e-9);
}
}    // namespace

TEST(ApplyStructureDeformationTest, ReexpressesTheDeformationInTheMovedFrame)
{
    const AnatomicalStructureDeformation source =
        deformation(ScaledIso3({1, 0, 2}, rotationAbout({0, 0, 1}, 0.25), {0, -1, 0}, 1.1));
    for (const Frame& f : frames())
    {
        SCOPED_TRACE(f.name);
        const AnatomicalStructureDeformation frameDeformation(f.frameGlobal);
        const ScaledIso3 x = f.transform * f.frameGlobal;

        // Into another deformation, which brings stale parts of its own, a dense part and a
        // global part that must not matter.
        AnatomicalStructureDeformation out(ScaledIso3({9, 9, 9}, rotationAbout({1, 0, 0}, 2.0), {7, 7, 7}, 4.0));
        out.meshDeformations.emplace("stale", AnatomicalStructurePointwiseDeformation(Eigen::Vector3d::Zero()));
        out.keypointDisplacements["stale"] = {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()};
        out.denseDeformation.emplace(ScaledIso3({0, 0, 0}, Eigen::Matrix3d::Identity(), {1, 2, 3}, 1.0));
        EXPECT_TRUE(applyDeformation(source, f.transform, frameDeformation, out));
        expectReexpressed(out, source, x);
        ASSERT_TRUE(out.denseDeformation);
        EXPECT_EQ(out.denseDeformation->globalPart.translation, Eigen::Vector3d(1, 2, 3));

        // In place.
        AnatomicalStructureDeformation inPlace = source.clone();
        EXPECT_TRUE(applyDeformation(inPlace, f.transform, frameDeformation, inPlace));
        expectReexpressed(inPlace, source, x);
    }
}

TEST(ApplyStructureDeformationTest, TheIdentityFrameChangesNothing)
{
    const AnatomicalStructureDeformation source =
        deformation(ScaledIso3({1, 0, 2}, rotationAbout({0, 0, 1}, 0.25), {0, -1, 0}, 1.1));
    AnatomicalStructureDeformation out{ScaledIso3()};
    applyDeformation(source, ScaledIso3(), AnatomicalStructureDeformation(ScaledIso3()), out);
    expectSameFields(out.globalPart, source.globalPart, 1e-12);
    expectSameFields(out.meshDeformations.at("object").linearPart, pointwiseLinear, 1e-12);
    EXPECT_EQ(out.meshDeformations.at("object").displacements, displacements);
    EXPECT_EQ(out.keypointDisplacements, source.keypointDisplacements);
    EXPECT_FALSE(out.denseDeformation);
}

TEST(ApplyStructureDeformationTest, OnlyTheGlobalPartOfTheFrameDeformationIsRead)
{
    const AnatomicalStructureDeformation source = deformation(ScaledIso3());
    const ScaledIso3 frameGlobal({0, 0, 1}, rotationAbout({0, 1, 0}, 0.3), {1, 0, 0}, 2.0);
    AnatomicalStructureDeformation plain(frameGlobal);
    AnatomicalStructureDeformation busy = deformation(frameGlobal);
    busy.denseDeformation.emplace(ScaledIso3());

    AnatomicalStructureDeformation fromPlain{ScaledIso3()};
    AnatomicalStructureDeformation fromBusy{ScaledIso3()};
    applyDeformation(source, ScaledIso3(), plain, fromPlain);
    applyDeformation(source, ScaledIso3(), busy, fromBusy);
    expectSameFields(fromBusy.globalPart, fromPlain.globalPart, 0.0);
    EXPECT_EQ(fromBusy.keypointDisplacements, fromPlain.keypointDisplacements);
    EXPECT_FALSE(fromBusy.denseDeformation);
}
