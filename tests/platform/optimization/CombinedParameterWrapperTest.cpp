/*
 * Checks that a CombinedParameterWrapper presents several wrappers as one parameter vector. Added
 * wrappers are cloned and kept in order, and a position in the joint vector is mapped to the
 * wrapper that holds it. A ScalarParameterWrapper refers to the caller's vector, so its clones
 * write into that same vector, which has to outlive them.
 */
#include "platform/optimization/CombinedParameterWrapper.h"
#include "platform/optimization/ScalarParameterWrapper.h"

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
// A wrapper whose clones carry a generation number, so that a stored clone can be told apart
// from the wrapper it came from.
class GenerationWrapper : public ParameterWrapperBase
{
public:
    explicit GenerationWrapper(int generation = 0)
        : generation(generation)
    {
    }
    int dim() const override { return 1; }
    // The generation doubles as the parameter value, which makes it visible in the combined
    // vector.
    Eigen::VectorXd serialize() const override { return Eigen::VectorXd::Constant(1, generation); }
    bool deserialize(const Eigen::VectorXd&) override { return true; }
    std::string name(int index) const override { return index == 0 ? "generation" : invalidParameterName; }
    // Counts one up, so a generation of 1 after adding means that exactly one clone was made.
    std::unique_ptr<ParameterWrapperBase> clone() const override
    {
        return std::make_unique<GenerationWrapper>(generation + 1);
    }

    int generation;
};
}    // namespace

TEST(CombinedParameterWrapperTest, StoresClonesAtTheEnd)
{
    CombinedParameterWrapper combined;
    {
        // Goes out of scope with this block, so the combination must work from its own clone
        // afterwards.
        GenerationWrapper original;
        combined.addParamWrapper(original);
    }
    std::vector<double> values = {5.0, 6.0};
    combined.addParamWrapper(ScalarParameterWrapper(values));

    ASSERT_EQ(combined.wrappers().size(), 2u);
    EXPECT_EQ(dynamic_cast<const GenerationWrapper&>(*combined.wrappers()[0]).generation, 1);
    EXPECT_NE(dynamic_cast<const ScalarParameterWrapper*>(combined.wrappers()[1].get()), nullptr);
    EXPECT_EQ(combined.serialize(), Eigen::Vector3d(1, 5, 6));
}

TEST(CombinedParameterWrapperTest, SplitsParametersOverItsWrappersInOrder)
{
    std::vector<double> first = {1.0};
    std::vector<double> second = {2.0, 3.0};
    CombinedParameterWrapper combined;
    combined.addParamWrapper(ScalarParameterWrapper(first));
    combined.addParamWrapper(ScalarParameterWrapper(second));
    EXPECT_EQ(combined.dim(), 3);

    // The first value goes to the one-element vector, the other two to the second vector.
    EXPECT_TRUE(combined.deserialize(Eigen::Vector3d(-1, -2, -3)));
    EXPECT_EQ(first, (std::vector<double>{-1}));
    EXPECT_EQ(second, (std::vector<double>{-2, -3}));

    // Four values for three parameters are refused before anything is written, so neither vector
    // is left half changed.
    EXPECT_FALSE(combined.deserialize(Eigen::Vector4d(9, 9, 9, 9)));
    EXPECT_EQ(first, (std::vector<double>{-1}));
    EXPECT_EQ(second, (std::vector<double>{-2, -3}));

    // A clone of the combination still writes into the caller's vectors.
    auto clone = combined.clone();
    EXPECT_TRUE(clone->deserialize(Eigen::Vector3d(7, 8, 9)));
    EXPECT_EQ(second, (std::vector<double>{8, 9}));
}

TEST(CombinedParameterWrapperTest, NamesEachParameterThroughTheWrapperHoldingIt)
{
    std::vector<double> first = {1.0, 2.0};
    std::vector<double> second = {3.0};
    CombinedParameterWrapper combined;
    combined.addParamWrapper(ScalarParameterWrapper(first, "Shape Model"));
    combined.addParamWrapper(GenerationWrapper());
    combined.addParamWrapper(ScalarParameterWrapper(second));

    // Positions turn into indices local to a wrapper: 2 becomes index 0 of the GenerationWrapper,
    // and 3 becomes 3 - 2 - 1 = 0 of the last wrapper. That one was given no name, so its
    // parameter is called by the index alone.
    const std::vector<std::string> expected = {"Shape Model 0", "Shape Model 1", "generation", "0"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(combined.name(i), expected[std::size_t(i)]) << i;
    EXPECT_EQ(combined.name(4), "Invalid Parameter(!)");
    EXPECT_EQ(combined.name(-1), "Invalid Parameter(!)");
}
