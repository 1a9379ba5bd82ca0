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
#include <utility>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// The controller expected for an algorithm: its exact class and, for the host's default
/// panel and the panels built on it, the two flags (resizable, closes after compute).
struct ExpectedController
{
    std::type_index type;
    std::optional<std::pair<bool, bool>> flags;
};

template <class T>
ExpectedController panel(bool resizable, bool closesAfterCompute)
{
    return {typeid(T), std::pair(resizable, closesAfterCompute)};
}

template <class T>
ExpectedController widget()
{
    return {typeid(T), std::nullopt};
}
}    // namespace

TEST(RivizedControllerFactoryTest, GivesEachAlgorithmItsControllerWithTheTabulatedFlags)
{
    const std::map<std::string, ExpectedController> expected = {
        {"RivizedPluginConvertToMultiLabelMap", panel<DefaultAlgorithmController>(false, true)},
        {"RivizedPluginGenericASCFromMultiLabelMap", panel<DefaultAlgorithmController>(false, true)},
        {"RivizedPluginMaskAnatomicalStructure", panel<DefaultAlgorithmController>(false, true)},
        {"RivizedPluginSmoothMeshes", panel<DefaultAlgorithmController>(false, true)},
        {"RivizedPluginMoveFaceLabelsToHalfEdges", panel<DefaultAlgorithmController>(false, true)},
        {"RivizedPluginASCRegistration", panel<ASCRegistrationController>(true, false)},
        {"RivizedPluginASCAlgorithm", widget<ASCAlgorithmController>()},
        {"RivizedPluginApplyASCDeformation", panel<DefaultAlgorithmController>(false, false)},
        {"RivizedPluginGenerateLinearShapeModel", panel<DefaultAlgorithmController>(true, false)},
        {"InspectStyleSheetsAlgorithm", widget<RivizedPlugin::InspectStyleSheetsController>()},
        {"RivizedPluginEvaluateLinearShapeModel", widget<EvaluateLinearShapeModelController>()},
        {"RivizedPluginMergeASCAlgorithm", panel<DefaultAlgorithmController>(false, false)},
        {"RivizedPluginASCIoAlgorithm", panel<IoController>(false, false)},
        {"RivizedPluginCompareASCAlgorithm", panel<DefaultAlgorithmController>(true, false)},
        {"RivizedPluginASC2D3DRegistration", panel<ASC2D3DRegistrationController>(true, false)},
        {"RivizedPluginASCProjectionAlgorithm", panel<ASCProjectionController>(true, false)},
    };
    const RivizedPlugin::RivizedPluginFactory algorithms;
    const RivizedPlugin::RivizedControllerFactory controllers;
    EXPECT_EQ(controllers.name(), "Rivized");
    EXPECT_FALSE(controllers.isPublic());
    PluginTestData data;
    for (const AlgorithmRow& row : algorithmRows(data))
    {
        SCOPED_TRACE(row.identifier);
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
        EXPECT_EQ(std::type_index(typeid(*controller)), it->second.type);
        EXPECT_EQ(controller->algorithm(), algorithm.get());
        if (it->second.flags)
        {
            const auto* defaultPanel = dynamic_cast<const DefaultAlgorithmController*>(controller.get());
            ASSERT_NE(defaultPanel, nullptr);
            EXPECT_EQ(defaultPanel->title(), "");
            EXPECT_EQ(std::pair(defaultPanel->isResizable(), defaultPanel->closesAfterCompute()), *it->second.flags);
        }
        // The host builds every panel once it has it.
        controller->init();
    }
    EXPECT_EQ(controllers.create(nullptr), nullptr);
}
