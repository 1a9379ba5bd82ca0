/*
 * Turns a structure deformation into a group of named parameters and sub-groups, and back.
 * Similarities, displacements and attributes are stored in the group itself, while dense
 * displacement fields go into a data list and the group keeps their indices, so reading needs a
 * list in which those indices still name the same image sets. Reading does not stop at a bad
 * value: it leaves that piece out, or at its default, and records the reason in a list passed
 * through the helpers. The schema repeats the names the reader uses and has to change together
 * with it.
 */
#include "io/DeformationSubTree.h"

#include "platform/core/Properties.h"
#include "platform/data/DataList.h"
#include "platform/data/OwningDataList.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <span>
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
// deformationSchema() recognises pointwise groups by this list. A new kind of part needs its
// prefix here as well as a call in both writeDeformation() and readDeformation().
constexpr std::string_view pointwisePrefixes[] = {meshPrefix, pointCloudPrefix, graphPrefix, splinePrefix};
constexpr std::string_view keypointGroup = "keypoint_displacements";
constexpr std::string_view pointwiseParameters[] = {"scale", "translation", "orthogonal", "center", "nonlinear"};
constexpr const char* restoreAttributes = "restoreAttributes";

// Writes one group per part, named prefix plus key, which groupsWithPrefix() later splits again. A
// part without displacements gets no "nonlinear" at all, and readPointwise() takes that as none
// rather than as an error.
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
    // The three lists run in parallel: entry i of each belongs to the same keypoint. The reader
    // relies on this and refuses lists of different lengths.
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
    // The raw pointer has to be added before the move below empties `set`. keepAlive then owns the
    // set but not its image, so the deformation's field must outlive the use of dataList.
    dataList.add(set.get());
    keepAlive.add(std::move(set));
    // The index is taken after the set was added: a list that held 4 entries now has 5, and the
    // field is stored as 4.
    group.setParam(name, int(dataList.size()) - 1);
}

using Unread = std::vector<std::pair<std::string, std::string>>;

// An absent name means the field was not written and gives null without an entry in `unread`. A
// name that is present but leads to no image gives null with one.
std::shared_ptr<GlDenseDeformation> readField(const Properties& group, const char* name, const OwningDataList& dataList,
                                              Unread& unread)
{
    if (!group.paramValue(name))
        return nullptr;
    int index = -1;
    const bool readable = group.param(name, index);
    // The sign is tested before the conversion, since -1 as a std::size_t would become a huge
    // index. An entry that is no image set fails the cast and ends in the same message.
    const auto* set = readable && index >= 0 ? dynamic_cast<const SharedImageSet*>(dataList[std::size_t(index)]) : nullptr;
    // One image is enough, because writeField() puts a single one into each set.
    const std::shared_ptr<SharedImage> image = set ? set->getShared(0) : nullptr;
    if (!image)
    {
        unread.emplace_back("displacement field",
                            readable ? fmt::format("\"{}\" {} names no image set of the block with an image", name, index)
                                     : fmt::format("\"{}\" cannot be read", name));
        return nullptr;
    }
    // The field's transformation is the pose its image holds already: setting it again, as the
    // inverse of the image's matrix, would change the stored matrix in its last bits.
    return std::make_shared<GlDenseDeformation>(image);
}

/// The similarity of the group; a field it holds that cannot be read is listed as unread and
/// keeps the identity's value.
ScaledIso3 readSimilarity(const Properties& group, const std::string& part, Unread& unread)
{
    std::vector<std::string> unreadable;
    ScaledIso3 transform = readScaledIso3(group, unreadable);
    for (const std::string& field : unreadable)
        unread.emplace_back(part, fmt::format("\"{}\" cannot be read", field));
    return transform;
}

// Each part is stored with its similarity first, so displacements that cannot be read cost the
// part only its displacements. "nonlinear" has three outcomes: read and stored, present but
// unreadable and listed, or absent and passed over silently.
void readPointwise(const Properties& group, std::string_view prefix, PointwiseDeformations& parts, Unread& unread)
{
    for (const auto& [key, sub] : groupsWithPrefix(group, prefix))
    {
        auto [part, inserted] = parts.try_emplace(
            key, readSimilarity(*sub, fmt::format("similarity of \"{}\"", sub->name()), unread), std::nullopt);
        std::vector<Eigen::Vector3d> displacements;
        if (sub->param("nonlinear", displacements))
            part->second.displacements = std::move(displacements);
        else if (sub->paramValue("nonlinear"))
            unread.emplace_back(fmt::format("displacements of \"{}\"", sub->name()), "\"nonlinear\" cannot be read");
    }
}

/// Why a list of the keypoint displacements was not read: absent, not of its type, or not one
/// per name.
std::optional<std::string> unreadDisplacementList(const Properties& group, const char* name, bool readable,
                                                  std::size_t read, std::size_t names)
{
    // Readability is tested before the length, as the size of a list that was not read says
    // nothing. With 2 positions for 3 names the reason is "Positions" holds 2 for 3 names.
    if (!readable)
        return fmt::format("\"{}\" {}", name, group.paramValue(name) ? "cannot be read" : "is missing");
    if (read != names)
        return fmt::format("\"{}\" holds {} for {} names", name, read, names);
    return std::nullopt;
}

void readKeypointDisplacements(const Properties& group,
                               AnatomicalStructureDeformation::KeypointDisplacements& displacements, Unread& unread)
{
    const Properties* sub = group.subProperties(keypointGroup);
    if (!sub)
        return;
    std::vector<std::string> names;
    std::vector<Eigen::Vector3d> positions;
    std::vector<Eigen::Vector3d> vectors;
    const bool hasNames = sub->param("Names", names);
    const bool hasPositions = sub->param("Positions", positions);
    const bool hasVectors = sub->param("Displacements", vectors);
    // "Names" is compared with its own length, so here only a missing or unreadable list can fail.
    // It comes first because the other two are counted against it.
    std::optional<std::string> why = unreadDisplacementList(*sub, "Names", hasNames, names.size(), names.size());
    if (!why)
        why = unreadDisplacementList(*sub, "Positions", hasPositions, positions.size(), names.size());
    if (!why)
        why = unreadDisplacementList(*sub, "Displacements", hasVectors, vectors.size(), names.size());
    // The displacements are taken together or not at all: one bad list leaves the map untouched,
    // and only the first reason found is reported.
    if (why)
    {
        unread.emplace_back("keypoint displacements", *why);
        return;
    }
    // The length checks above make indexing all three lists by i valid. If a name occurs twice,
    // its later entry replaces the earlier one.
    for (std::size_t i = 0; i < names.size(); ++i)
        displacements.insert_or_assign(names[i], std::make_pair(positions[i], vectors[i]));
}

bool readsParameter(std::span<const std::string_view> names, const std::string& name)
{
    return std::ranges::find(names, name) != names.end();
}

// These lists repeat what the readers below ask for. A parameter that is read but not listed here
// would count as unread content.
constexpr std::string_view deformationParameters[] = {"scale", "translation", "orthogonal", "center", restoreAttributes};
constexpr std::string_view denseParameters[] = {"scale", "translation", "orthogonal", "center", "pointDeformationIndex",
                                                "inversePointDeformationIndex"};
constexpr std::string_view keypointDisplacementParameters[] = {"Names", "Positions", "Displacements"};

/// A level whose parameters are those listed and that holds no group of its own.
UnreadSchema flatSchema(std::span<const std::string_view> parameters)
{
    // The lambdas copy the span, not the names behind it, so the arrays passed in must outlive the
    // schema. The constexpr arrays above last for the whole program.
    return {[parameters](const Properties&) {
        return KnownNames{[parameters](const std::string& name) { return readsParameter(parameters, name); },
                          [](const std::string&) { return std::optional<const UnreadSchema*>(); }};
    }};
}
}    // namespace

// The schemas are function statics because the result is a reference and the inner lambdas hand
// out pointers to the nested ones, which have to stay valid after the call.
const UnreadSchema& deformationSchema()
{
    static const UnreadSchema pointwise = flatSchema(pointwiseParameters);
    static const UnreadSchema dense = flatSchema(denseParameters);
    static const UnreadSchema keypoints = flatSchema(keypointDisplacementParameters);
    // The entry's attributes are read whole; only the group's own attributes are not.
    static const UnreadSchema attributes{[](const Properties&) {
        return KnownNames{[](const std::string&) { return true; },
                          [](const std::string&) { return std::optional<const UnreadSchema*>(nullptr); }};
    }};
    static const UnreadSchema deformation{[](const Properties&) {
        return KnownNames{
            [](const std::string& name) { return readsParameter(deformationParameters, name); },
            [](const std::string& name) -> std::optional<const UnreadSchema*> {
                // Pointwise groups match by prefix because their names end in a key. The groups
                // below have fixed names and are compared whole.
                if (std::ranges::any_of(pointwisePrefixes,
                                        [&](std::string_view prefix) { return name.starts_with(prefix); }))
                    return &pointwise;
                if (name == "image_deformation")
                    return &dense;
                if (name == keypointGroup)
                    return &keypoints;
                if (name == "attributes")
                    return &attributes;
                // An empty optional marks a group the reader does not use, unlike the null schema
                // pointer given inside "attributes", where the content counts as read.
                return std::nullopt;
            }};
    }};
    return deformation;
}

// The prefix is cut off to give back the key: "mesh_deformation_femur" with "mesh_deformation_"
// yields "femur". The returned pointers refer into the tree, so it must outlive them.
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
    // A missing centre is left out rather than written as zero, so that reading can tell it from a
    // centre at the origin.
    if (transform.center)
        group.setParam("center", *transform.center);
}

ScaledIso3 readScaledIso3(const Properties& group, std::vector<std::string>& unreadable)
{
    ScaledIso3 transform;
    // Only a field that is present but fails to read is reported. An absent one silently keeps the
    // value `transform` started with.
    const auto read = [&](const char* name, auto& field) {
        if (!group.param(name, field) && group.paramValue(name))
            unreadable.emplace_back(name);
    };
    Eigen::Vector3d center;
    read("center", center);
    // The centre is optional, so it is read into a local and assigned only on success. The call
    // above reports a bad value, while this one decides whether there is a centre.
    if (group.param("center", center))
        transform.center = center;
    read("scale", transform.scale);
    read("translation", transform.translation);
    read("orthogonal", transform.rotation);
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
        // The point deformation goes under "pointDeformationIndex" and the image deformation under
        // the inverse name. readDeformation() hands them to the dense part in that order, so
        // swapping the names on one side would exchange the fields.
        writeField(deformation.denseDeformation->pointDeformation(false), "pointDeformationIndex", *dense, dataList,
                   keepAlive);
        writeField(deformation.denseDeformation->imageDeformation(false), "inversePointDeformationIndex", *dense,
                   dataList, keepAlive);
    }
    Properties* attributeCopy = group.subProperties("attributes", true);
    *attributeCopy = attributes;
    // Copying a Properties brings its name along, so the name is set again afterwards:
    // readDeformation() looks the group up as "attributes".
    attributeCopy->setName("attributes");

    writePointwise(deformation.pointCloudDeformations, pointCloudPrefix, group);
    writePointwise(deformation.graphDeformations, graphPrefix, group);
    writePointwise(deformation.splineDeformations, splinePrefix, group);
    writeKeypointDisplacements(deformation.keypointDisplacements, group);
    // Written even when the attributes are empty, so that reading gives back an empty set of
    // attributes instead of none.
    group.setParam(restoreAttributes, true);
}

// The result starts as the identity without parts, and each step below fills in what it can. A
// caller has to look at `unread` to learn whether anything was left out.
LoadedDeformation readDeformation(const Properties& group, const OwningDataList& dataList)
{
    LoadedDeformation loaded{AnatomicalStructureDeformation(ScaledIso3()), std::nullopt, {}};
    AnatomicalStructureDeformation& deformation = loaded.deformation;
    deformation.globalPart = readSimilarity(group, "similarity", loaded.unread);
    readPointwise(group, meshPrefix, deformation.meshDeformations, loaded.unread);
    if (const Properties* dense = group.subProperties("image_deformation"))
    {
        // The fields are read into locals first, which fixes the order of their entries in
        // `unread`. As arguments of one call they could be evaluated in any order.
        std::shared_ptr<GlDenseDeformation> field = readField(*dense, "pointDeformationIndex", dataList, loaded.unread);
        std::shared_ptr<GlDenseDeformation> inverse =
            readField(*dense, "inversePointDeformationIndex", dataList, loaded.unread);
        // The dense part is created whenever its group exists, even if both fields came back null,
        // so its similarity is kept.
        deformation.denseDeformation.emplace(readSimilarity(*dense, "similarity of \"image_deformation\"", loaded.unread),
                                             std::move(field), std::move(inverse));
    }

    readPointwise(group, pointCloudPrefix, deformation.pointCloudDeformations, loaded.unread);
    readPointwise(group, graphPrefix, deformation.graphDeformations, loaded.unread);
    readPointwise(group, splinePrefix, deformation.splineDeformations, loaded.unread);
    readKeypointDisplacements(group, deformation.keypointDisplacements, loaded.unread);
    // Stays false when the flag is absent or unreadable, and only the unreadable case is listed.
    // Attributes are therefore restored only when the flag reads as true.
    bool keepsAttributes = false;
    if (!group.param(restoreAttributes, keepsAttributes) && group.paramValue(restoreAttributes))
        loaded.unread.emplace_back("attributes", fmt::format("\"{}\" cannot be read", restoreAttributes));
    if (keepsAttributes)
        if (const Properties* attributes = group.subProperties("attributes"))
        {
            // The attributes are copied, so they do not depend on the group's lifetime. The name
            // "attributes" belongs to the group's layout and is cleared from the copy.
            loaded.attributes = *attributes;
            loaded.attributes->setName("");
        }
    return loaded;
}
}    // namespace Revududu::ASCRevududuFileUtils::detail
