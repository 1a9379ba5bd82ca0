#pragma once

#include "model/ASCSet.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// A collection that is not a GenericASC. It claims `claimedStructures` structures but holds
/// none: asking for one throws std::out_of_range, as a broken collection type would.
class ForeignCollection : public AnatomicalStructureCollection
{
public:
    explicit ForeignCollection(int claimedStructures = 0)
        : AnatomicalStructureCollection(false)
        , m_claimedStructures(claimedStructures)
    {
    }
    std::string identifier() const override { return "ForeignCollection"; }
    std::string serializationID() const override { return "test.ForeignCollection"; }
    std::unique_ptr<AnatomicalStructure> construct() const override { return std::make_unique<ForeignCollection>(); }
    DataKind kind() const override { return DataKind::Any; }
    int numAnatomicalStructures() const override { return m_claimedStructures; }
    const AnatomicalStructure* anatomicalStructure(int index) const override
    {
        throw std::out_of_range("no structure at " + std::to_string(index));
    }
    AnatomicalStructure* anatomicalStructure(int index) override
    {
        throw std::out_of_range("no structure at " + std::to_string(index));
    }

private:
    int m_claimedStructures;
};

/// Data that is neither a collection nor an image set.
struct OtherData : Data
{
    DataKind kind() const override { return DataKind::Mesh; }
};

/// An image set of one 2x2x2 image with that pixel type and modality.
inline std::unique_ptr<SharedImageSet> imageSetOf(PixelType type, Modality modality)
{
    auto set = std::make_unique<SharedImageSet>();
    set->setModality(modality);
    set->add(std::make_shared<SharedImage>(
        ImageDescriptorWorld(ImageDescriptor(type, Eigen::Vector3i(2, 2, 2)), Eigen::Matrix4d::Identity())));
    return set;
}

/// A generic collection with one structure of that identifier.
inline std::unique_ptr<GenericASC> collectionWith(const std::string& identifier)
{
    auto collection = std::make_unique<GenericASC>();
    collection->setName(identifier);
    collection->addAnatomicalStructure(identifier, std::make_unique<GenericAnatomicalStructure>(identifier));
    return collection;
}

/// The kinds of data the plug-in's algorithms are offered for: plain collections, a shape
/// model, a collection of another type, a collection set, image sets of several modalities and
/// pixel types, and other data.
struct PluginTestData
{
    PluginTestData()
    {
        model->anatomicalStructure(0)->deformations()["pca_0"] = AnatomicalStructureDeformation(ScaledIso3());
        focused->setFocus(0);
        set.add(collectionWith("member"));
    }

    std::unique_ptr<GenericASC> first = collectionWith("first");
    std::unique_ptr<GenericASC> second = collectionWith("second");
    /// A collection whose structure has the focus, as the user left it.
    std::unique_ptr<GenericASC> focused = collectionWith("focused");
    /// A linear shape model: its structure holds the component "pca_0".
    std::unique_ptr<GenericASC> model = collectionWith("model");
    ForeignCollection foreign;
    ASCSet set{false};
    std::unique_ptr<SharedImageSet> ct = imageSetOf(PixelType::Float, Modality::CT);
    std::unique_ptr<SharedImageSet> xray = imageSetOf(PixelType::Float, Modality::XRay);
    std::unique_ptr<SharedImageSet> labelMap = imageSetOf(PixelType::UnsignedByte, Modality::Label);
    std::unique_ptr<SharedImageSet> floatLabelMap = imageSetOf(PixelType::Float, Modality::Label);
    OtherData other;
};

/// One of the plug-in's algorithms: its identifier, the display name its creator gives it, and
/// data it is offered for.
struct AlgorithmRow
{
    std::string identifier;
    std::string displayName;
    DataList data;
};

/// The nineteen algorithms in registration order, each with data it accepts.
inline std::vector<AlgorithmRow> algorithmRows(PluginTestData& d)
{
    return {
        {"RivizedPluginConvertToMultiLabelMap", "Convert Anatomical Structure to Label Map",
         {d.ct.get(), d.first.get()}},
        {"RivizedPluginGenericASCFromMultiLabelMap", "Convert Label Map to Generic Anatomical Structure Collection",
         {d.labelMap.get()}},
        {"RivizedPluginMaskAnatomicalStructure", "Mask Anatomical Structure", {d.first.get(), d.ct.get()}},
        {"RivizedPluginASCRegistration", "Anatomies Registration", {d.first.get(), d.second.get()}},
        {"RivizedPluginSmoothMeshes", "Smooth Meshes", {d.first.get()}},
        {"RivizedPluginASCAlgorithm", "Anatomical Structures", {d.first.get()}},
        {"RivizedPluginApplyASCDeformation", "Apply Anatomies Deformation",
         {d.ct.get(), d.first.get(), d.second.get()}},
        {"RivizedPluginMergeASCAlgorithm", "Merge Anatomical Structures", {d.first.get(), d.second.get()}},
        {"RivizedPluginCombineASCSetAlgorithm", "Combine into Set", {d.first.get(), d.second.get()}},
        {"RivizedPluginSplitASCSetAlgorithm", "Split Set", {&d.set}},
        {"RivizedPluginMoveFaceLabelsToHalfEdges", "Move Face Labels to Half Edges", {d.first.get()}},
        {"RivizedPluginGenerateLinearShapeModel", "Generate Linear Shape model", {d.first.get()}},
        {"RivizedPluginEvaluateLinearShapeModel", "Evaluate Linear Shape model", {d.model.get()}},
        {"RivizedPluginASCProjectionAlgorithm", "Project Anatomical Structures", {d.first.get(), d.xray.get()}},
        {"InspectStyleSheetsAlgorithm", "Inspect Style Sheets", {d.first.get()}},
        {"RivizedPluginASCIoAlgorithm", "ASC File", {d.first.get()}},
        {"RivizedPluginCompareASCAlgorithm", "Visually Compare Anatomical Structures",
         {d.first.get(), d.second.get()}},
        {"RivizedPluginClearASCAlgorithm", "Clear Structures", {d.first.get()}},
        {"RivizedPluginASC2D3DRegistration", "ASC 2D-3D Registration", {d.xray.get(), d.focused.get()}},
    };
}
}    // namespace Revududu::Testing
