/*
 * Fills the host's algorithm registry with the plug-in's algorithms. All work happens in the
 * constructor, where each registerAlgorithm call ties a class to a stored identifier and a menu
 * path. One call in between is no registration: it gives ApplyASCDeformation the function with
 * which it registers collections. Panels are chosen separately, by class, in
 * RivizedControllerFactory.
 */
#include "plugin/RivizedPluginFactory.h"

#include "deformation/ApplyASCDeformation.h"
#include "editor/ASCAlgorithm.h"
#include "io/ASCIoAlgorithm.h"
#include "processing/ClearASCAlgorithm.h"
#include "processing/CombineASCSetAlgorithm.h"
#include "processing/CompareASCAlgorithm.h"
#include "processing/ConvertToMultiLabelMap.h"
#include "processing/GenericASCFromMultiLabelMap.h"
#include "processing/MaskAnatomicalStructure.h"
#include "processing/MergeASCAlgorithm.h"
#include "processing/MoveFaceLabelsToHalfEdges.h"
#include "processing/SmoothMeshes.h"
#include "processing/SplitASCSetAlgorithm.h"
#include "projection/ASC2D3DRegistration.h"
#include "projection/ASCProjectionAlgorithm.h"
#include "registration/ASCRegistration.h"
#include "registration/RegisterCollections.h"
#include "shapemodel/EvaluateLinearShapeModel.h"
#include "shapemodel/GenerateLinearShapeModel.h"
#include "inspector/InspectStyleSheetsAlgorithm.h"

namespace RivizedPlugin
{
using namespace Revududu;
namespace Processing = Revududu::AnatomicalStructureProcessing;

// Adding an algorithm takes a call here with an identifier not used by another entry and, if it
// needs a panel, a branch in RivizedControllerFactory::create(). Renaming a class is harmless to
// the host as long as the two strings stay as they are, since they are written out here and not
// derived from the class name.
RivizedPluginFactory::RivizedPluginFactory()
    : AlgorithmFactory("Rivized", false)
{
    // Identifiers and menu paths are stored by the host and shown to users: kept byte for byte,
    // including the one identifier without the "RivizedPlugin" prefix and the lower-case "model".
    registerAlgorithm<Processing::ConvertToMultiLabelMap>("RivizedPluginConvertToMultiLabelMap",
                                                          "Rivized;Convert Anatomical Structure to Label Map");
    // Semicolons divide a menu path into levels: this entry appears under "Rivized" with the text
    // that follows.
    registerAlgorithm<Processing::GenericASCFromMultiLabelMap>(
        "RivizedPluginGenericASCFromMultiLabelMap",
        "Rivized;Convert Label Map to Generic Anatomical Structure Collection");
    registerAlgorithm<Processing::MaskAnatomicalStructure>("RivizedPluginMaskAnatomicalStructure",
                                                           "Rivized;Mask Anatomical Structure");
    registerAlgorithm<ASCRegistration>("RivizedPluginASCRegistration", "Rivized;Anatomies Registration");
    registerAlgorithm<Processing::SmoothMeshes>("RivizedPluginSmoothMeshes", "Rivized;Smooth Meshes");
    registerAlgorithm<ASCAlgorithm>("RivizedPluginASCAlgorithm", "Rivized;Anatomical Structures");
    // Passes the registration function in from here, so that ApplyASCDeformation receives it
    // through a setter. The setter is called on the class, not on an object, and comes before the
    // class is registered, so the function is in place before the host can create the algorithm
    // through this factory.
    ApplyASCDeformation::setCollectionRegistration(registerCollectionsAutomatically);
    registerAlgorithm<ApplyASCDeformation>("RivizedPluginApplyASCDeformation", "Rivized;Apply Anatomies Deformation");
    registerAlgorithm<MergeASCAlgorithm>("RivizedPluginMergeASCAlgorithm", "Rivized;Merge Anatomical Structures");
    // Combine and split, like the clearing further down, have no branch in
    // RivizedControllerFactory::create(), which returns null for them.
    registerAlgorithm<CombineASCSetAlgorithm>("RivizedPluginCombineASCSetAlgorithm", "Rivized;Combine into Set");
    registerAlgorithm<SplitASCSetAlgorithm>("RivizedPluginSplitASCSetAlgorithm", "Rivized;Split Set");
    registerAlgorithm<Processing::MoveFaceLabelsToHalfEdges>("RivizedPluginMoveFaceLabelsToHalfEdges",
                                                             "Rivized;Move Face Labels to Half Edges");
    registerAlgorithm<GenerateLinearShapeModel>("RivizedPluginGenerateLinearShapeModel",
                                                "Rivized;Generate Linear Shape model");
    registerAlgorithm<EvaluateLinearShapeModel>("RivizedPluginEvaluateLinearShapeModel",
                                                "Rivized;Evaluate Linear Shape model");
    registerAlgorithm<ASCProjectionAlgorithm>("RivizedPluginASCProjectionAlgorithm",
                                              "Rivized;Project Anatomical Structures");
    registerAlgorithm<InspectStyleSheetsAlgorithm>("InspectStyleSheetsAlgorithm", "Rivized;Inspect Style Sheets");
    // The one path that doesn't start at "Rivized": it has three levels, with "Rivized" as a
    // submenu of "IO".
    registerAlgorithm<ASCIoAlgorithm>("RivizedPluginASCIoAlgorithm", "IO;Rivized;ASC File");
    registerAlgorithm<CompareASCAlgorithm>("RivizedPluginCompareASCAlgorithm",
                                           "Rivized;Visually Compare Anatomical Structures");
    registerAlgorithm<ClearASCAlgorithm>("RivizedPluginClearASCAlgorithm", "Rivized;Clear Structures");
    registerAlgorithm<ASC2D3DRegistration>("RivizedPluginASC2D3DRegistration", "Rivized;ASC 2D-3D Registration");
}

RivizedPluginFactory::~RivizedPluginFactory() = default;
}    // namespace RivizedPlugin
