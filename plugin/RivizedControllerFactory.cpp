/*
 * Chooses the panel for an algorithm by testing its runtime class. create() walks a chain of
 * dynamic_casts and returns at the first match, with either a dedicated controller or the host's
 * default panel from defaultPanel(). The PanelFlags constants carry the framing of the default
 * panels and of the input/output panel. An algorithm that matches no test gets null.
 */
#include "plugin/RivizedControllerFactory.h"

#include "deformation/ApplyASCDeformation.h"
#include "editor/ASCAlgorithm.h"
#include "editor/ui/ASCAlgorithmController.h"
#include "io/ASCIoAlgorithm.h"
#include "platform/ui/DefaultAlgorithmController.h"
#include "platform/ui/IoController.h"
#include "processing/CompareASCAlgorithm.h"
#include "processing/ConvertToMultiLabelMap.h"
#include "processing/GenericASCFromMultiLabelMap.h"
#include "processing/MaskAnatomicalStructure.h"
#include "processing/MergeASCAlgorithm.h"
#include "processing/MoveFaceLabelsToHalfEdges.h"
#include "processing/SmoothMeshes.h"
#include "projection/ASC2D3DRegistration.h"
#include "projection/ui/ASC2D3DRegistrationController.h"
#include "projection/ASCProjectionAlgorithm.h"
#include "projection/ui/ASCProjectionController.h"
#include "registration/ASCRegistration.h"
#include "registration/ui/ASCRegistrationController.h"
#include "shapemodel/EvaluateLinearShapeModel.h"
#include "shapemodel/ui/EvaluateLinearShapeModelController.h"
#include "shapemodel/GenerateLinearShapeModel.h"
#include "inspector/InspectStyleSheetsAlgorithm.h"
#include "inspector/ui/InspectStyleSheetsController.h"

namespace RivizedPlugin
{
using namespace Revududu;
namespace Processing = Revududu::AnatomicalStructureProcessing;

namespace
{
/// How the host frames one of its default panels (see DefaultAlgorithmController).
struct PanelFlags
{
    // Whether the user may resize the panel; passed as the third argument of
    // DefaultAlgorithmController.
    bool resizable;
    bool closesAfterCompute;
};
// The three combinations in use, named so that the calls below don't pass two bare booleans that
// are easy to swap.
constexpr PanelFlags fixedPanel{.resizable = false, .closesAfterCompute = false};
constexpr PanelFlags resizablePanel{.resizable = true, .closesAfterCompute = false};
constexpr PanelFlags oneShotPanel{.resizable = false, .closesAfterCompute = true};

/// The host's default panel with an empty title.
AlgorithmController* defaultPanel(Algorithm* algorithm, PanelFlags flags)
{
    return new DefaultAlgorithmController(algorithm, "", flags.resizable, flags.closesAfterCompute);
}
}    // namespace

RivizedControllerFactory::RivizedControllerFactory()
    : AlgorithmControllerFactory("Rivized", false)
{
}

RivizedControllerFactory::~RivizedControllerFactory() = default;

// The first matching test wins, so if one tested class ever derives from another, the derived one
// must be tested first or it gets its base's panel. An algorithm newly registered in
// RivizedPluginFactory needs a branch here too if it is to have a panel.
AlgorithmController* RivizedControllerFactory::create(Algorithm* algorithm) const
{
    if (!algorithm)
        return nullptr;
    // These run once on their input: their panels close once a compute succeeded.
    if (dynamic_cast<Processing::ConvertToMultiLabelMap*>(algorithm) ||
        dynamic_cast<Processing::GenericASCFromMultiLabelMap*>(algorithm) ||
        dynamic_cast<Processing::MaskAnatomicalStructure*>(algorithm) ||
        dynamic_cast<Processing::SmoothMeshes*>(algorithm) ||
        dynamic_cast<Processing::MoveFaceLabelsToHalfEdges*>(algorithm))
        return defaultPanel(algorithm, oneShotPanel);
    // Dedicated controllers take the concrete algorithm type, so the cast result is kept, while
    // the default panels work with the plain Algorithm pointer.
    if (auto* registration = dynamic_cast<ASCRegistration*>(algorithm))
        return new ASCRegistrationController(registration);
    if (auto* editor = dynamic_cast<ASCAlgorithm*>(algorithm))
        return new ASCAlgorithmController(editor);
    if (dynamic_cast<ApplyASCDeformation*>(algorithm))
        return defaultPanel(algorithm, fixedPanel);
    if (dynamic_cast<GenerateLinearShapeModel*>(algorithm))
        return defaultPanel(algorithm, resizablePanel);
    if (auto* inspector = dynamic_cast<InspectStyleSheetsAlgorithm*>(algorithm))
        return new InspectStyleSheetsController(inspector);
    if (auto* evaluation = dynamic_cast<EvaluateLinearShapeModel*>(algorithm))
        return new EvaluateLinearShapeModelController(evaluation);
    if (dynamic_cast<MergeASCAlgorithm*>(algorithm))
        return defaultPanel(algorithm, fixedPanel);
    // The input/output panel is its own controller class but takes the same two framing flags as a
    // fixed default panel.
    if (auto* io = dynamic_cast<ASCIoAlgorithm*>(algorithm))
        return new IoController(io, fixedPanel.resizable, fixedPanel.closesAfterCompute);
    if (dynamic_cast<CompareASCAlgorithm*>(algorithm))
        return defaultPanel(algorithm, resizablePanel);
    // This controller takes its algorithm by reference, unlike the others here; the dereference is
    // valid because the cast has just succeeded.
    if (auto* registration2d3d = dynamic_cast<ASC2D3DRegistration*>(algorithm))
        return new ASC2D3DRegistrationController(*registration2d3d);
    if (auto* projection = dynamic_cast<ASCProjectionAlgorithm*>(algorithm))
        return new ASCProjectionController(projection);
    // Reached for instance by CombineASCSetAlgorithm, SplitASCSetAlgorithm and ClearASCAlgorithm,
    // which are registered but have no branch above.
    return nullptr;
}
}    // namespace RivizedPlugin
