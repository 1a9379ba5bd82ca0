/*
 * Registers factories in the shared registry and checks how it answers from several at once.
 * Controller requests go through the factories in the order they were added until one returns a
 * controller, while descriptor queries join the results of the algorithm factories. The fixture
 * empties the registry after each test, as its content would otherwise reach the next one.
 */
#include "platform/algo/FactoryRegistry.h"

#include "platform/ui/AlgorithmController.h"
#include "tests/platform/algo/FakeAlgorithms.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
struct NamedController : AlgorithmController
{
    // Keeps the name of the factory that made it, which is how a test sees which factory answered.
    NamedController(Algorithm* algorithm, std::string from)
        : AlgorithmController(algorithm)
        , from(std::move(from))
    {
    }
    void init() override {}
    std::string from;
};

/// Makes controllers for algorithms of type T only.
template <class T>
struct ControllersFor : AlgorithmControllerFactory
{
    explicit ControllersFor(std::string name)
        : AlgorithmControllerFactory(std::move(name), false)
    {
    }
    AlgorithmController* create(Algorithm* algorithm) const override
    {
        // The cast gives null for another type and for a null algorithm, and the null result tells
        // the registry that this factory has nothing to offer.
        return dynamic_cast<T*>(algorithm) ? new NamedController(algorithm, name()) : nullptr;
    }
};

class FactoryRegistryTest : public testing::Test
{
protected:
    void TearDown() override { registry.clear(); }
    FactoryRegistry& registry = FactoryRegistry::get();
};
}    // namespace

TEST_F(FactoryRegistryTest, ControllerComesFromTheFirstFactoryThatMakesOne)
{
    // Order matters here: "readers" must come before "any", which would accept the reader too, and
    // "too late" must never be reached.
    registry.addAlgorithmControllerFactory(std::make_unique<ControllersFor<TextReader>>("readers"));
    registry.addAlgorithmControllerFactory(std::make_unique<ControllersFor<Algorithm>>("any"));
    registry.addAlgorithmControllerFactory(std::make_unique<ControllersFor<Algorithm>>("too late"));

    TextReader reader;
    AcceptsOne other;
    // The caller owns the returned controllers. Declared after the algorithms, they are destroyed
    // before the objects they point to.
    std::unique_ptr<AlgorithmController> forReader(registry.createAlgorithmController(&reader));
    std::unique_ptr<AlgorithmController> forOther(registry.createAlgorithmController(&other));
    ASSERT_TRUE(forReader && forOther);
    // The static cast holds because the registered factories make nothing but NamedController.
    EXPECT_EQ(static_cast<NamedController&>(*forReader).from, "readers");
    EXPECT_EQ(forReader->algorithm(), &reader);
    EXPECT_EQ(static_cast<NamedController&>(*forOther).from, "any");
    EXPECT_EQ(registry.createAlgorithmController(nullptr), nullptr);
}

TEST_F(FactoryRegistryTest, DescriptorsAreQueriedAcrossFactories)
{
    auto first = std::make_unique<AlgorithmFactory>("First", false);
    first->registerAlgorithm<AcceptsOne>("Shared", "First;Shared");
    auto second = std::make_unique<AlgorithmFactory>("Second", false);
    second->registerAlgorithm<AcceptsOne>("Shared", "Second;Shared");
    second->registerAlgorithm<TextReader>("Reader", "IO;Reader");
    registry.addAlgorithmFactory(std::move(first));
    registry.addAlgorithmFactory(std::move(second));

    std::vector<std::string> names;
    for (const auto* descriptor : registry.algorithmDescriptors())
        names.push_back(descriptor->name);
    // Descriptors come in order of factory, then of registration, and the duplicate identifier
    // "Shared" is listed twice.
    EXPECT_EQ(names, (std::vector<std::string>{"First;Shared", "Second;Shared", "IO;Reader"}));
    // A lookup by identifier returns one descriptor, that of the factory added first.
    EXPECT_EQ(registry.algorithmDescriptor("Shared")->name, "First;Shared");
    EXPECT_EQ(registry.algorithmDescriptor("Missing"), nullptr);
    ASSERT_EQ(registry.compatibleIoDescriptors("notes.txt").size(), 1u);
    EXPECT_EQ(registry.compatibleIoDescriptors("notes.txt")[0]->identifier, "Reader");
}
