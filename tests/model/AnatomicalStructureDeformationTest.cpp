#include "model/AnatomicalStructureDeformation.h"

#include "tests/support/ScaledIso3Expectations.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace Revududu;
using Revududu::Testing::expectSameFields;
using Revududu::Testing::rotationAbout;

static_assert(!std::is_copy_constructible_v<AnatomicalStructureDeformation>);
static_assert(!std::is_copy_assignable_v<AnatomicalStructureDeformation>);
static_assert(std::is_nothrow_move_constructible_v<AnatomicalStructureDeformation>);
static_assert(std::is_nothrow_move_assignable_v<AnatomicalStructureDeformation>);

namespace
{
const ScaledIso3 global({1, 2, 3}, rotationAbout({0, 0, 1}, 0.5), {4, 5, 6}, 1.25);

AnatomicalStructureDeformation filledDeformation()
{
    AnatomicalStructureDeformation d(global);
    d.meshDeformations.emplace("mesh", AnatomicalStructurePointwiseDeformation(
                                           ScaledIso3({0, 0, 1}, Eigen::Matrix3d::Identity(), {1, 0, 0}, 2.0),
                                           std::vector<Eigen::Vector3d>{{0.1, 0, 0}, {0, 0.2, 0}}));
    d.pointCloudDeformations.emplace("cloud", AnatomicalStructurePointwiseDeformation(Eigen::Vector3d(1, 1, 1)));
    d.graphDeformations.emplace("graph", AnatomicalStructurePointwiseDeformation(Eigen::Vector3d(2, 2, 2)));
    d.splineDeformations.emplace("spline", AnatomicalStructurePointwiseDeformation(Eigen::Vector3d(3, 3, 3)));
    d.keypointDisplacements["tip"] = {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 2)};
    d.denseDeformation.emplace(ScaledIso3({0, 0, 0}, Eigen::Matrix3d::Identity(), {0, 1, 0}, 3.0));
    return d;
}
}    // namespace

TEST(AnatomicalStructureDeformationTest, ConstructionHoldsOnlyTheGlobalSimilarity)
{
    const AnatomicalStructureDeformation d(global);
    expectSameFields(d.globalPart, global, 0.0);
    EXPECT_TRUE(d.meshDeformations.empty());
    EXPECT_TRUE(d.pointCloudDeformations.empty());
    EXPECT_TRUE(d.graphDeformations.empty());
    EXPECT_TRUE(d.splineDeformations.empty());
    EXPECT_TRUE(d.keypointDisplacements.empty());
    EXPECT_FALSE(d.denseDeformation);
}

TEST(AnatomicalStructureDeformationTest, CloneIsADeepIndependentCopy)
{
    AnatomicalStructureDeformation source = filledDeformation();
    AnatomicalStructureDeformation copy = source.clone();

    expectSameFields(copy.globalPart, global, 0.0);
    ASSERT_EQ(copy.meshDeformations.count("mesh"), 1u);
    EXPECT_EQ(copy.meshDeformations.at("mesh").displacements, source.meshDeformations.at("mesh").displacements);
    EXPECT_EQ(copy.pointCloudDeformations.count("cloud"), 1u);
    EXPECT_EQ(copy.graphDeformations.count("graph"), 1u);
    EXPECT_EQ(copy.splineDeformations.count("spline"), 1u);
    EXPECT_EQ(copy.keypointDisplacements, source.keypointDisplacements);
    ASSERT_TRUE(copy.denseDeformation);
    expectSameFields(copy.denseDeformation->globalPart, source.denseDeformation->globalPart, 0.0);

    copy.meshDeformations.at("mesh").displacements->front() = Eigen::Vector3d(9, 9, 9);
    copy.keypointDisplacements.at("tip").second = Eigen::Vector3d(9, 9, 9);
    copy.denseDeformation->globalPart.translation = Eigen::Vector3d(9, 9, 9);
    copy.globalPart.center.reset();
    EXPECT_EQ(source.meshDeformations.at("mesh").displacements->front(), Eigen::Vector3d(0.1, 0, 0));
    EXPECT_EQ(source.keypointDisplacements.at("tip").second, Eigen::Vector3d(0, 0, 2));
    EXPECT_EQ(source.denseDeformation->globalPart.translation, Eigen::Vector3d(0, 1, 0));
    EXPECT_TRUE(source.globalPart.center);
}

TEST(AnatomicalStructureDeformationTest, MovingTakesOverEveryPart)
{
    AnatomicalStructureDeformation source = filledDeformation();
    AnatomicalStructureDeformation moved(std::move(source));
    EXPECT_EQ(moved.meshDeformations.size(), 1u);
    EXPECT_EQ(moved.keypointDisplacements.size(), 1u);
    EXPECT_TRUE(moved.denseDeformation);

    AnatomicalStructureDeformation assigned{ScaledIso3()};
    assigned = std::move(moved);
    expectSameFields(assigned.globalPart, global, 0.0);
    EXPECT_EQ(assigned.splineDeformations.size(), 1u);
    EXPECT_TRUE(assigned.denseDeformation);
}

TEST(AnatomicalStructureDeformationTest, MapsIterateInByteOrderOfTheKeys)
{
    AnatomicalStructureDeformation d{ScaledIso3()};
    for (const char* key : {"b", "B", "a", "\xc3\xa9", "A"})
        d.keypointDisplacements[key] = {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()};
    std::vector<std::string> keys;
    for (const auto& [key, entry] : d.keypointDisplacements)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "a", "b", "\xc3\xa9"}));
}
