/*
 * Converts the labels of a label map into surface meshes and files them as structures in a
 * collection. A run picks its target and label table, checks the names and gathers the values that
 * fit a byte, then has all surfaces extracted in one go. Each resulting mesh is traced back from
 * its name to a label value, and from that value to a structure identifier and a mesh key.
 * Structures are looked up before they are created, so several labels can fill one structure.
 * Empty structures for the remaining names come last, once it is known which structures exist.
 */
#include "processing/GenericASCFromMultiLabelMap.h"

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "model/StandardKeys.h"
#include "platform/algorithms/LabelToMeshAlgorithm.h"
#include "platform/core/Log.h"
#include "platform/core/String.h"
#include "platform/data/Mesh.h"
#include "platform/image/DataListImages.h"
#include "platform/image/LabelDataComponent.h"
#include "platform/image/SharedImageSet.h"
#include "processing/LabelName.h"

#include <fmt/format.h>

#include <charconv>
#include <map>
#include <optional>
#include <set>

namespace Revududu::AnatomicalStructureProcessing
{
namespace
{
using LabelConfigs = std::map<int, LabelDataComponent::LabelConfig>;

// The structure identifier and key a label name gives; no key when the name has one part.
std::pair<std::string, std::optional<std::string>> identifierAndKey(int value, const LabelConfigs& labels)
{
    // Fallback for a label whose name gives no parts: value 7 becomes the structure "Anatomical
    // Structure 7", so its mesh is still stored.
    std::string identifier = "Anatomical Structure " + std::to_string(value);
    const auto entry = labels.find(value);
    const std::vector<std::string> parts = LabelName(entry == labels.end() ? std::string() : entry->second.name).parts();
    if (parts.empty())
    {
        Log::log(Log::Error, "", "Unsupported empty label name in label config");
        return {identifier, std::nullopt};
    }
    if (parts.size() == 1)
        return {parts.front(), std::nullopt};
    if (parts.size() > 2)
        Log::log(Log::Warning, "", "More than one '/' in label config name, concatenating all except last into identifier");
    // Everything before the last "/" is joined again: "A/B/C" gives the identifier "A/B" and the
    // key "C".
    return {String::join(std::vector<std::string>(parts.begin(), parts.end() - 1), "/"), parts.back()};
}
}    // namespace

GenericASCFromMultiLabelMap::GenericASCFromMultiLabelMap(SharedImageSet& labelMap,
                                                         AnatomicalStructureCollection* target,
                                                         const LabelDataComponent* labelTable)
    : m_labelMap(labelMap)
    , m_target(target)
    , m_labelTable(labelTable)
{
}

GenericASCFromMultiLabelMap::~GenericASCFromMultiLabelMap() = default;

// The name lookup reads the label map's own table, not a table handed to the constructor. When the
// lookup gives nothing, the number is parsed from the mesh name.
std::optional<int> GenericASCFromMultiLabelMap::meshLabelValue(const Mesh& mesh, const SharedImageSet& labelMap)
{
    if (const LabelDataComponent* own = labelMap.components().get<LabelDataComponent>())
        for (const auto& [value, config] : own->labelConfigs())
            if (config.name == mesh.name())
            {
                if (value >= 0)
                    return value;
                // A matching name with a negative value ends the search, and the number in the
                // mesh name decides instead.
                break;
            }
    const std::string& name = mesh.name();
    // "Label12" leaves "12". A name of five characters or fewer leaves an empty text, which is
    // rejected below.
    const std::string text = name.size() > 5 ? name.substr(5) : std::string();
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // The whole text has to be consumed: "12a" stops at the "a" and is refused, as are a leading
    // blank and a number too large for an int.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
    {
        Log::log(Log::Error, "", "Failed to convert mesh name to int: " + text);
        return std::nullopt;
    }
    return value;
}

bool GenericASCFromMultiLabelMap::createCompatible(const DataList& data, Algorithm** out)
{
    if (data.empty() || data.size() > 2)
        return false;
    const std::vector<SharedImageSet*> labelMaps = getImages(data, DataKind::Any, Modality::Label);
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    // A second item that is neither a label map nor a collection does not prevent a match; the
    // conversion then makes its own collection.
    if (labelMaps.size() != 1 || collections.size() > 1)
        return false;
    // A label map without images has no pixel type to check: it is not one to convert.
    const SharedImage* first = labelMaps.front()->get(0);
    if (!first || first->descriptor().pixelType != PixelType::UnsignedByte)
        return false;
    if (out)
        *out = new GenericASCFromMultiLabelMap(*labelMaps.front(), collections.empty() ? nullptr : collections.front());
    return true;
}

void GenericASCFromMultiLabelMap::compute()
{
    // Set first and only overwritten by the failures below. Meshes that are skipped inside the
    // loop leave the run successful.
    setStatus(Success);
    AnatomicalStructureCollection* target = m_target;
    if (!target)
    {
        // A new collection for each run, replacing one that was not taken. The raw pointer stays
        // valid because the member owns the collection until takeOutput().
        m_output = std::make_unique<GenericASC>(false);
        target = m_output.get();
    }

    const LabelDataComponent* table = m_labelTable ? m_labelTable : m_labelMap.components().get<LabelDataComponent>();
    if (!table)
    {
        Log::log(Log::Error, "", "LabelDataComponent not found");
        setStatus(Error);
        return;
    }
    const LabelConfigs labels = table->labelConfigs();
    std::set<std::string> names;
    std::vector<unsigned char> values;
    for (const auto& [value, config] : labels)
    {
        // Skipped before the uniqueness test, so a repeated "Background" does not fail the run.
        if (config.name == "Background")
            continue;
        // Two labels of one name would lead to the same structure and key, so the run stops before
        // any surface is extracted.
        if (!names.insert(config.name).second)
        {
            Log::log(Log::Error, "", "Label name is not unique: " + config.name);
            setStatus(Error);
            return;
        }
        // A byte cast would extract another label (256 would be the background).
        if (value < 0 || value > 255)
            Log::log(Log::Warning, "",
                     fmt::format("Label value {} of '{}' cannot occur in an 8-bit label map", value, config.name));
        else
            values.push_back(static_cast<unsigned char>(value));
    }

    LabelToMeshAlgorithm extraction(&m_labelMap, nullptr);
    extraction.setProgress(progress());
    extraction.labelMode.setValue(true);
    extraction.labelValues.setValue(values);
    extraction.compute();
    if (extraction.status() != Success)
    {
        Log::log(Log::Error, "", "Failed to convert label map to mesh");
        setStatus(Error);
        return;
    }

    for (std::unique_ptr<Mesh>& mesh : extraction.takeOutput().extractAll<Mesh>())
    {
        if (!mesh)
        {
            Log::log(Log::Error, "", "Mesh is null");
            // A null mesh costs only its own label; the other meshes are still stored.
            continue;
        }
        const std::optional<int> value = meshLabelValue(*mesh, m_labelMap);
        if (!value)
            continue;
        auto [identifier, key] = identifierAndKey(*value, labels);

        AnatomicalStructure* structure = target->anatomicalStructureByIdentifier(identifier);
        if (!structure)
        {
            auto created = std::make_unique<GenericAnatomicalStructure>(identifier);
            // The pointer is read before ownership moves to the target, and is used further only
            // if the target accepted the structure. On a refusal the run returns at once.
            structure = created.get();
            if (!target->addAnatomicalStructure(std::move(created)))
            {
                Log::log(Log::Error, "", "Failed to add new anatomical structure with identifier" + identifier);
                setStatus(Error);
                return;
            }
        }
        // A label without key goes to the one mesh a structure already has: if L1 holds only
        // "Body", the label "L1" is stored under "Body". With no mesh or with several there is no
        // single candidate, and the standard segmentation key is used.
        if (!key)
            key = structure->meshes().size() == 1 ? structure->meshes().begin()->first
                                                  : std::string(Keys::Segmentation::key);

        auto* entry = structure->meshes().set(*key, std::move(mesh));
        const auto label = labels.find(*value);
        // A colour already on the entry takes precedence over the label's. The entry is tested
        // too, because set() returns a pointer.
        if (entry && label != labels.end() && label->second.name != "Background" && !entry->attributes().hasParam("color"))
        {
            const Eigen::Vector4f rgba = label->second.color.cast<float>();
            entry->modify([&](Properties& attributes) {
                attributes.setParam("color", std::vector<double>{rgba[0], rgba[1], rgba[2], rgba[3]});
            });
        }
    }

    // Has to follow the mesh loop, so that structures created there are found and not added twice.
    // The whole label name is compared, without splitting at "/". A refusal by the target is not
    // reported and does not change the status.
    if (addMissing.value())
        for (const auto& [value, config] : labels)
            if (!target->anatomicalStructureByIdentifier(config.name))
                target->addAnatomicalStructure(std::make_unique<GenericAnatomicalStructure>(config.name));
}

OwningDataList GenericASCFromMultiLabelMap::takeOutput()
{
    // Null when the run filled a given collection, since that one stays with its owner.
    return OwningDataList::of(std::move(m_output));
}
}    // namespace Revududu::AnatomicalStructureProcessing
