/*
 * Checks which controller the plug-in gives each of its algorithms. The algorithm factory makes an
 * algorithm for each row of the shared test data, the controller factory is asked for its panel,
 * and the result is compared with a table keyed by algorithm identifier. The table fixes the exact
 * class and, for panels derived from the default one, two flags; an identifier missing from it
 * must get no controller. Each controller found is also initialised once, as the last step for its
 * row.
 */
#include "plugin/RivizedControllerFactory.h"

#include "tests/plugin/PluginTestData.h"
#include "editor/ui/ASCAlgorithmController.h"
#include "platform/ui/IoController.h"
#include "plugin/RivizedPluginFactory.h"
#include "projection/ui/ASC2D3DRegistrationController.h"
#include "projection/ui/ASCProjectionController.h"
#include "registration/ui/ASCRegistrationController.h"
#include "shapemodel/ui/EvaluateLinearShapeModelController.h"
#include "inspector/ui/InspectStyleSheetsController.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <typeindex>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// The two flags of the host's default panel and of the panels built on it.
struct PanelFlags
{
    bool resizable;
    bool closesAfterCompute;
    bool operator==(const PanelFlags&) const = default;
};
constexpr PanelFlags fixedPanel{.resizable = false, .closesAfterCompute = false};
constexpr PanelFlags resizablePanel{.resizable = true, .closesAfterCompute = false};
constexpr PanelFlags oneShotPanel{.resizable = false, .closesAfterCompute = true};

/// The controller expected for an algorithm: its exact class and, for the host's default
/// panel and the panels built on it, its flags.
struct ExpectedController
{
    // A type_index is used because std::type_info itself cannot be copied into a table entry.
    std::type_index type;
    // Without a value the flag check is skipped, and the controller need not derive from
    // DefaultAlgorithmController.
    std::optional<PanelFlags> flags;
};

// T must be the exact class, not just a base: an entry for DefaultAlgorithmController rejects an
// IoController.
template <class T>
ExpectedController panel(PanelFlags flags)
{
    return {typeid(T), flags};
}

// For controllers that are checked by class alone.
template <class T>
ExpectedController widget()
{
    return {typeid(T), std::nullopt};
}
}    // namespace

TEST(RivizedControllerFactoryTest, GivesEachAlgorithmItsControllerWithTheTabulatedFlags)
{
    // The combine, split and clear algorithms are left out on purpose, since a missing entry means
    // that no controller is expected. A new algorithm with a panel needs a line here, or its row
    // fails.
    const std::map<std::string, ExpectedController> expected = {
        {"RivizedPluginConvertToMultiLabelMap", panel<DefaultAlgorithmController>(oneShotPanel)},
        {"RivizedPluginGenericASCFromMultiLabelMap", panel<DefaultAlgorithmController>(oneShotPanel)},
        {"RivizedPluginMaskAnatomicalStructure", panel<DefaultAlgorithmController>(oneShotPanel)},
        {"RivizedPluginSmoothMeshes", panel<DefaultAlgorithmController>(oneShotPanel)},
        {"RivizedPluginMoveFaceLabelsToHalfEdges", panel<DefaultAlgorithmController>(oneShotPanel)},
        {"RivizedPluginASCRegistration", panel<ASCRegistrationController>(resizablePanel)},
        {"RivizedPluginASCAlgorithm", widget<ASCAlgorithmController>()},
        {"RivizedPluginApplyASCDeformation", panel<DefaultAlgorithmController>(fixedPanel)},
        {"RivizedPluginGenerateLinearShapeModel", panel<DefaultAlgorithmController>(resizablePanel)},
        {"InspectStyleSheetsAlgorithm", widget<RivizedPlugin::InspectStyleSheetsController>()},
        {"RivizedPluginEvaluateLinearShapeModel", widget<EvaluateLinearShapeModelController>()},
        {"RivizedPluginMergeASCAlgorithm", panel<DefaultAlgorithmController>(fixedPanel)},
        {"RivizedPluginASCIoAlgorithm", panel<IoController>(fixedPanel)},
        {"RivizedPluginCompareASCAlgorithm", panel<DefaultAlgorithmController>(resizablePanel)},
        {"RivizedPluginASC2D3DRegistration", panel<ASC2D3DRegistrationController>(resizablePanel)},
        {"RivizedPluginASCProjectionAlgorithm", panel<ASCProjectionController>(resizablePanel)},
    };
    const RivizedPlugin::RivizedPluginFactory algorithms;
    const RivizedPlugin::RivizedControllerFactory controllers;
    EXPECT_EQ(controllers.name(), "Rivized");
    EXPECT_FALSE(controllers.isPublic());
    // Declared outside the loop, so the data outlives the algorithms that are created from it.
    PluginTestData data;
    for (const AlgorithmRow& row : algorithmRows(data))
    {
        SCOPED_TRACE(row.identifier);
        // Declared before the controller and therefore destroyed after it, as the controller keeps
        // a pointer to the algorithm.
        const std::unique_ptr<Algorithm> algorithm = algorithms.instantiateAlgorithm(row.identifier, row.data);
        ASSERT_NE(algorithm, nullptr);
        const std::unique_ptr<AlgorithmController> controller(controllers.create(algorithm.get()));

        const auto it = expected.find(row.identifier);
        if (it == expected.end())
        {
            EXPECT_EQ(controller, nullptr) << "the algorithm runs without a panel";
            continue;
        }
        ASSERT_NE(controller, nullptr);
        // Dereferencing gives typeid the dynamic type, so this compares the class really created
        // and not the declared base.
        EXPECT_EQ(std::type_index(typeid(*controller)), it->second.type);
        EXPECT_EQ(controller->algorithm(), algorithm.get());
        if (it->second.flags)
        {
            // The cast also proves that a row with flags has a panel built on the default one; the
            // flags can be read only through that class.
            const auto* defaultPanel = dynamic_cast<const DefaultAlgorithmController*>(controller.get());
            ASSERT_NE(defaultPanel, nullptr);
            EXPECT_EQ(defaultPanel->title(), "");
            const PanelFlags flags{.resizable = defaultPanel->isResizable(),
                                   .closesAfterCompute = defaultPanel->closesAfterCompute()};
            EXPECT_TRUE(flags == *it->second.flags)
                << "resizable " << flags.resizable << ", closes after compute " << flags.closesAfterCompute;
        }
        // The host builds every panel once it has it.
        controller->init();
    }
    // A null algorithm is valid input and gives no controller.
    EXPECT_EQ(controllers.create(nullptr), nullptr);
}
