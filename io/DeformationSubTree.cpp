#include "io/DeformationSubTree.h"

#include "platform/core/Properties.h"
#include "platform/data/DataList.h"
#include "platform/data/OwningDataList.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/LU>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Revududu::ASCRevududuFileUtils::detail
{
namespace
{
using PointwiseDeformations = AnatomicalStructureDeformation::PointwiseDeformations;

constexpr std::string_view meshPrefix = "mesh_deformation_";
// Groups that readers of the older layout pass over.
constexpr std::string_view pointCloudPrefix = "pointcloud_deformation_";
constexpr std::string_view graphPrefix = "graph_deformation_";
constexpr std::string_view splinePrefix = "spline_deformation_";
constexpr std::string_view pointwisePrefixes[] = {meshPrefix, pointCloudPrefix, graphPrefix, splinePrefix};
constexpr std::string_view keypointGroup = "keypoint_displacements";
constexpr std::string_view pointwiseParameters[] = {"scale", "translation", "orthogonal", "center", "nonlinear"};
constexpr const char* restoreAttributes = "restoreAttributes";

void writePointwise(const PointwiseDeformations& parts, std::string_view prefix, Properties& group)
{
    for (const auto& [key, part] : parts)
    {
        Properties* sub = group.subProperties(std::string(prefix) + key, true);
        writeScaledIso3(part.linearPart, *sub);
        if (part.displacements)
            sub->setParam("nonlinear", *part.displacements);
    }
}

void writeKeypointDisplacements(const AnatomicalStructureDeformation::KeypointDisplacements& displacements,
                                Properties& group)
{
    if (displacements.empty())
        return;
    std::vector<std::string> names;
    std::vector<Eigen::Vector3d> positions;
    std::vector<Eigen::Vector3d> vectors;
    for (const auto& [key, displacement] : displacements)
    {
        names.push_back(key);
        positions.push_back(displacement.first);
        vectors.push_back(displacement.second);
    }
    Properties* sub = group.subProperties(keypointGroup, true);
    sub->setParam("Names", names);
    sub->setParam("Positions", positions);
    sub->setParam("Displacements", vectors);
}

/// Appends an image set sharing the field's displacement image (without owning it) and names
/// its index under `name`; nothing for an absent field.
void writeField(const GlDenseDeformation* field, const char* name, Properties& group, DataList& dataList,
                OwningDataList& keepAlive)
{
    if (!field)
        return;
    auto set = std::make_unique<SharedImageSet>();
    // The aliasing handle owns nothing: the image stays the field's.
    set->add(std::shared_ptr<SharedImage>(std::shared_ptr<SharedImage>(),
                                          const_cast<SharedImage*>(&field->displacementField())));
    dataList.add(set.get());
    keepAlive.add(std::move(set));
    group.setParam(name, int(dataList.size()) - 1);
}

using Unread = std::vector<std::pair<std::string, std::string>>;

std::shared_ptr<GlDenseDeformation> readField(const Properties& group, const char* name, const OwningDataList& dataList,
                                              Unread& unread)
{
    if (!group.paramValue(name))
        return nullptr;
    int index = -1;
    const bool readable = group.param(name, index);
    const auto* set = readable && index >= 0 ? dynamic_cast<const SharedImageSet*>(dataList[std::size_t(index)]) : nullptr;
    const std::shared_ptr<SharedImage> image = set ? set->getShared(0) : nullptr;
    if (!image)
    {
        unread.emplace_back("displacement field",
                            readable ? fmt::format("\"{}\" {} names no image set of the block with an image", name, index)
                                     : fmt::format("\"{}\" cannot be read", name));
        return nullptr;
    }
    auto field = std::make_shared<GlDenseDeformation>(image);
    field->setTransformation(image->matrix().inverse());
    return field;
}

void readPointwise(const Properties& group, std::string_view prefix, PointwiseDeformations& parts, Unread& unread)
{
    for (const auto& [key, sub] : groupsWithPrefix(group, prefix))
    {
        auto [part, inserted] = parts.try_emplace(key, readScaledIso3(*sub), std::nullopt);
        std::vector<Eigen::Vector3d> displacements;
        if (sub->param("nonlinear", displacements))
            part->second.displacements = std::move(displacements);
        else if (sub->paramValue("nonlinear"))
            unread.emplace_back(fmt::format("displacements of \"{}\"", sub->name()), "\"nonlinear\" cannot be read");
        // Displacements under another name would be lost without a word.
        for (const std::string& name : sub->paramNames())
            if (std::ranges::find(pointwiseParameters, name) == std::end(pointwiseParameters))
                unread.emplace_back(fmt::format("parameter \"{}\" of \"{}\"", name, sub->name()),
                                    "nothing of a deformation is read from a parameter of that name");
    }
}

void readKeypointDisplacements(const Properties& group,
                               AnatomicalStructureDeformation::KeypointDisplacements& displacements)
{
    const Properties* sub = group.subProperties(keypointGroup);
    std::vector<std::string> names;
    std::vector<Eigen::Vector3d> positions;
    std::vector<Eigen::Vector3d> vectors;
    if (!sub || !sub->param("Names", names) || !sub->param("Positions", positions) ||
        !sub->param("Displacements", vectors) || positions.size() != names.size() || vectors.size() != names.size())
        return;
    for (std::size_t i = 0; i < names.size(); ++i)
        displacements.insert_or_assign(names[i], std::make_pair(positions[i], vectors[i]));
}
}    // namespace

bool holdsNothing(const Properties& group)
{
    if (!group.subPropertiesList().empty())
        return false;
    bool nothing = true;
    group.forEachParam([&nothing](const std::string&, const Properties::Value& value) {
        nothing = nothing && value.text.empty() && value.items.empty();
    });
    return nothing;
}

std::vector<std::pair<std::string, const Properties*>> groupsWithPrefix(const Properties& tree, std::string_view prefix)
{
    std::vector<std::pair<std::string, const Properties*>> groups;
    std::set<std::string, std::less<>> seen;
    for (const Properties* sub : tree.subPropertiesList())
        if (sub->name().starts_with(prefix) && seen.insert(sub->name()).second)
            groups.emplace_back(sub->name().substr(prefix.size()), sub);
    return groups;
}

void writeScaledIso3(const ScaledIso3& transform, Properties& group)
{
    group.setParam("scale", transform.scale);
    group.setParam("translation", transform.translation);
    group.setParam("orthogonal", transform.rotation);
    if (transform.center)
        group.setParam("center", *transform.center);
}

ScaledIso3 readScaledIso3(const Properties& group)
{
    ScaledIso3 transform;
    Eigen::Vector3d center;
    if (group.param("center", center))
        transform.center = center;
    group.param("scale", transform.scale);
    group.param("translation", transform.translation);
    group.param("orthogonal", transform.rotation);
    return transform;
}

void writeDeformation(const AnatomicalStructureDeformation& deformation, const Properties& attributes,
                      Properties& group, DataList& dataList, OwningDataList& keepAlive)
{
    writeScaledIso3(deformation.globalPart, group);
    writePointwise(deformation.meshDeformations, meshPrefix, group);
    if (deformation.denseDeformation)
    {
        Properties* dense = group.subProperties("image_deformation", true);
        writeScaledIso3(deformation.denseDeformation->globalPart, *dense);
        writeField(deformation.denseDeformation->pointDeformation(false), "pointDeformationIndex", *dense, dataList,
                   keepAlive);
        writeField(deformation.denseDeformation->imageDeformation(false), "inversePointDeformationIndex", *dense,
                   dataList, keepAlive);
    }
    Properties* attributeCopy = group.subProperties("attributes", true);
    *attributeCopy = attributes;
    attributeCopy->setName("attributes");

    writePointwise(deformation.pointCloudDeformations, pointCloudPrefix, group);
    writePointwise(deformation.graphDeformations, graphPrefix, group);
    writePointwise(deformation.splineDeformations, splinePrefix, group);
    writeKeypointDisplacements(deformation.keypointDisplacements, group);
    group.setParam(restoreAttributes, true);
}

LoadedDeformation readDeformation(const Properties& group, const OwningDataList& dataList)
{
    LoadedDeformation loaded{AnatomicalStructureDeformation(readScaledIso3(group)), std::nullopt, {}};
    AnatomicalStructureDeformation& deformation = loaded.deformation;
    readPointwise(group, meshPrefix, deformation.meshDeformations, loaded.unread);
    if (const Properties* dense = group.subProperties("image_deformation"))
    {
        std::shared_ptr<GlDenseDeformation> field = readField(*dense, "pointDeformationIndex", dataList, loaded.unread);
        std::shared_ptr<GlDenseDeformation> inverse =
            readField(*dense, "inversePointDeformationIndex", dataList, loaded.unread);
        deformation.denseDeformation.emplace(readScaledIso3(*dense), std::move(field), std::move(inverse));
    }

    readPointwise(group, pointCloudPrefix, deformation.pointCloudDeformations, loaded.unread);
    readPointwise(group, graphPrefix, deformation.graphDeformations, loaded.unread);
    readPointwise(group, splinePrefix, deformation.splineDeformations, loaded.unread);
    readKeypointDisplacements(group, deformation.keypointDisplacements);
    for (const Properties* sub : group.subPropertiesList())
    {
        const std::string& name = sub->name();
        if (!holdsNothing(*sub) && name != "image_deformation" && name != "attributes" && name != keypointGroup &&
            !std::ranges::any_of(pointwisePrefixes, [&](std::string_view prefix) { return name.starts_with(prefix); }))
            loaded.unread.emplace_back(fmt::format("group \"{}\"", name),
                                       "nothing of a deformation is read from a group of that name");
    }
    bool keepsAttributes = false;
    if (group.param(restoreAttributes, keepsAttributes) && keepsAttributes)
        if (const Properties* attributes = group.subProperties("attributes"))
        {
            loaded.attributes = *attributes;
            loaded.attributes->setName("");
        }
    return loaded;
}
}    // namespace Revududu::ASCRevududuFileUtils::detail
