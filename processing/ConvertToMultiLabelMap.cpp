/*
 * Rasterises the surface meshes of anatomical structures into 8-bit label images that lie on the
 * grids of reference frames. A run first fixes a list of labels, either checked copies from a
 * given table or freshly numbered ones, and writes the same entries into the table of the output.
 * It then tests every label it will need against the byte range, and only after that draws frame
 * by frame. Each mesh finds its label by structure identifier and mesh key, is converted to a mask
 * and painted with the label's value. The output is built up in a member, so a failed run leaves
 * its partial result there to be taken.
 */
#include "processing/ConvertToMultiLabelMap.h"

#include "imagemath/LabelPainting.h"
#include "model/ASCSet.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/algorithms/MeshToLabelMapAlgorithm.h"
#include "platform/core/KeyedHash.h"
#include "platform/core/Log.h"
#include "platform/data/Mesh.h"
#include "platform/image/DataListImages.h"
#include "platform/image/GlImage.h"
#include "platform/image/LabelDataComponent.h"
#include "platform/image/SharedImageSet.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

namespace Revududu::AnatomicalStructureProcessing
{
namespace
{
const char* const category = "ConvertToMultiLabelMap";

// Accepts null because the constructor for a collection set passes null when the set is empty; the
// labels are then generated.
const LabelDataComponent* ownLabelTable(const AnatomicalStructureCollection* collection)
{
    return collection ? collection->components().get<LabelDataComponent>() : nullptr;
}
}    // namespace

ConvertToMultiLabelMap::ConvertToMultiLabelMap(SharedImageSet& referenceImages,
                                               AnatomicalStructureCollection& collection,
                                               const LabelDataComponent* labelTable)
    : m_referenceImages(referenceImages)
    , m_collection(&collection)
    , m_labelTable(labelTable ? labelTable : ownLabelTable(&collection))
{
}

// Only collection 0 of the set is asked for a table. Tables carried by later collections have no
// influence on the labels.
ConvertToMultiLabelMap::ConvertToMultiLabelMap(SharedImageSet& referenceImages, ASCSet& collectionSet,
                                               const LabelDataComponent* labelTable)
    : m_referenceImages(referenceImages)
    , m_collectionSet(&collectionSet)
    , m_labelTable(labelTable ? labelTable : ownLabelTable(collectionSet.size() > 0 ? collectionSet.get(0) : nullptr))
{
}

ConvertToMultiLabelMap::~ConvertToMultiLabelMap() = default;

bool ConvertToMultiLabelMap::createCompatible(const DataList& data, Algorithm** out)
{
    if (data.size() != 2)
        return false;
    SharedImageSet* images = getImage(data);
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    const std::vector<ASCSet*> sets = data.getAll<ASCSet>();
    // A list of two images, or of two collections, has the right length but is turned down here.
    if (!images || (collections.empty() && sets.empty()))
        return false;
    if (out)
        *out = collections.empty() ? new ConvertToMultiLabelMap(*images, *sets.front())
                                   : new ConvertToMultiLabelMap(*images, *collections.front());
    return true;
}

void ConvertToMultiLabelMap::compute()
{
    m_output = m_referenceImages.clone(SharedImageSet::CloneWithoutImages);
    LabelDataComponent& outputTable = m_output->components().getOrCreate<LabelDataComponent>();
    // Every frame index is later used to fetch a collection from the set, so a short set must stop
    // the run before any label is made. Extra collections are accepted and ignored: with 5
    // collections and 3 frames, collections 3 and 4 are never read.
    if (m_collectionSet && m_collectionSet->size() < m_referenceImages.size())
    {
        Log::log(Log::Error, category,
                 fmt::format("The collection set holds {} collections for {} frames", m_collectionSet->size(),
                             m_referenceImages.size()));
        setStatus(Error);
        return;
    }

    Labels labels;
    if (m_labelTable)
    {
        if (!takeGivenLabels(outputTable, labels))
        {
            setStatus(Error);
            return;
        }
    }
    else
        generateLabels(outputTable, labels);

    // Comes before the drawing loop, so a value that cannot be stored fails the run while the
    // output still holds no image.
    if (!labelsFitBytes(labels))
    {
        setStatus(Error);
        return;
    }
    for (int frame = 0; frame < m_referenceImages.size(); ++frame)
        if (!drawFrame(frame, labels))
        {
            setStatus(Error);
            return;
        }
    setStatus(Success);
}

OwningDataList ConvertToMultiLabelMap::takeOutput()
{
    // The move leaves the member null, which is why a second take yields nothing until compute()
    // has run again.
    return OwningDataList::of(std::move(m_output));
}

// Number of frames whose collections differ, used for making and checking labels. A single
// collection serves all frames, so one pass over it is enough; drawing still loops over every
// reference image.
int ConvertToMultiLabelMap::frameCount() const
{
    return m_collectionSet ? m_referenceImages.size() : 1;
}

AnatomicalStructureCollection* ConvertToMultiLabelMap::frameCollection(int frame) const
{
    return m_collectionSet ? m_collectionSet->get(frame) : m_collection;
}

// Copies the given table into the output and collects its labels, returning false on the first
// inconsistency. The table is walked in ascending value order, which gives the list the order that
// labelFor() relies on.
bool ConvertToMultiLabelMap::takeGivenLabels(LabelDataComponent& output, Labels& labels) const
{
    std::set<std::string> names;
    for (const auto& [value, config] : m_labelTable->labelConfigs())
    {
        output.setLabelConfig(value, config);
        if (!names.insert(config.name).second)
        {
            Log::log(Log::Error, "", "Inconsistent LabelDataComponent: duplicate label name '" + config.name + "'.");
            return false;
        }
        labels.push_back({value, config.name, LabelName(config.name)});
    }
    // Needs its own pass, because the conflicting name may have the higher value and all names
    // must be known first. With "L1/Body" at 1 and "L1" at 2, the first part "L1" is itself a
    // label, so the Body mesh would match both. "L1/Body" beside "L1/Arch" passes.
    for (const Label& label : labels)
    {
        const std::vector<std::string>& parts = label.parsed.parts();
        if (parts.size() >= 2 && names.count(parts[0]))
        {
            Log::log(Log::Error, "",
                     "Inconsistent LabelDataComponent: label name '" + label.name + "' conflicts with existing label '" +
                         parts[0] + "'.");
            return false;
        }
    }
    return true;
}

// Numbers the structures and reconciles the result with the table inherited from the reference.
// The inherited entries are copied first, since the output table is overwritten while they are
// still needed for comparison.
void ConvertToMultiLabelMap::generateLabels(LabelDataComponent& output, Labels& labels) const
{
    // The table the output inherited from the reference, by value and by name (a later value
    // of a repeated name replaces an earlier one).
    const std::map<int, LabelDataComponent::LabelConfig> inherited = output.labelConfigs();
    KeyedMap<std::string, int> inheritedValues;
    for (const auto& [value, config] : inherited)
        inheritedValues[config.name] = value;

    LabelDataComponent::LabelConfig background;
    background.name = "Background";
    output.setLabelConfig(0, background);

    KeyedMap<std::string, int> generated;
    int last = 0;
    for (int frame = 0; frame < frameCount(); ++frame)
    {
        const AnatomicalStructureCollection* collection = frameCollection(frame);
        for (const AnatomicalStructure* structure : collection->anatomicalStructures())
        {
            const std::string identifier = structure->identifier();
            // An identifier keeps the value of its first appearance across all frames. If frame 0
            // holds L1 and L2 and frame 1 holds L2 and L3, the values are 1, 2 and 3, and L2 is 2
            // in both frames.
            if (generated.count(identifier))
                continue;
            const int value = ++last;
            generated.emplace(identifier, value);
            LabelDataComponent::LabelConfig config;
            config.name = identifier;
            // Must be looked up before setLabelConfig() below replaces the entry at this value.
            // The colour follows the value, not the name: an inherited entry of another name at
            // the same value still passes on its colour.
            const auto existing = output.labelConfigs().find(value);
            config.color = existing != output.labelConfigs().end()
                               ? existing->second.color
                               : LabelDataComponent::defaultLabelConfig(value % 256).color;
            if (!structure->meshes().empty())
            {
                const Mesh* first = structure->meshes().begin()->second.value().get();
                if (first && first->numberOfVertices() > 0)
                {
                    const Eigen::Vector4f vertexColor = first->vertexColor(0);
                    // A vertex colour with all four components at zero counts as no colour, and
                    // the table or palette colour stays. Opaque black (0, 0, 0, 1) does count,
                    // because its alpha is above zero.
                    if ((vertexColor.array() > 0.0f).any())
                        config.color = vertexColor.cast<double>();
                }
            }
            output.setLabelConfig(value, config);
            labels.push_back({value, identifier, LabelName(identifier)});
            if (const auto it = inheritedValues.find(identifier); it != inheritedValues.end() && it->second != value)
                Log::log(Log::Warning, category,
                         fmt::format("Auto-generated label value {} for {} conflicts with value from reference image "
                                     "LabelDataComponent ({})",
                                     value, identifier, it->second));
        }
    }

    // An inherited entry naming a structure that now has another value names no voxel of the
    // output; left in, it would give the structure two values in the table.
    for (const auto& [value, config] : inherited)
    {
        const auto it = generated.find(config.name);
        // Values 1 to last were already overwritten by generated entries, so only higher ones can
        // be stale. If the reference had L1 at 5 and L1 is now 1 with last = 1, entry 5 is
        // removed; an entry at 7 naming no drawn structure stays.
        if (value != 0 && value > last && it != generated.end() && it->second != value)
            output.removeLabelConfig(value);
    }
}

// Returns the first match, so the ascending order of the list decides between several matching
// labels. The pointer refers into the list and is valid only while that list is unchanged; null
// means the mesh has no label.
const ConvertToMultiLabelMap::Label* ConvertToMultiLabelMap::labelFor(const Labels& labels,
                                                                      const std::string& identifier,
                                                                      const std::string& key)
{
    const auto it = std::find_if(labels.begin(), labels.end(),
                                 [&](const Label& label) { return label.parsed.matches(identifier, key); });
    return it == labels.end() ? nullptr : &*it;
}

// Tests only labels that match some mesh. A table may therefore hold a label at 300 without
// failing the run, as long as no mesh would be painted with it.
bool ConvertToMultiLabelMap::labelsFitBytes(const Labels& labels) const
{
    for (int frame = 0; frame < frameCount(); ++frame)
        for (const AnatomicalStructure* structure : frameCollection(frame)->anatomicalStructures())
            for (const auto& [key, entry] : structure->meshes())
            {
                const Label* label = labelFor(labels, structure->identifier(), key);
                if (label && (label->value < 0 || label->value > 255))
                {
                    Log::log(Log::Error, category,
                             fmt::format("Label value {} of '{}' does not fit an 8-bit label map", label->value,
                                         label->name));
                    return false;
                }
            }
    return true;
}

bool ConvertToMultiLabelMap::drawFrame(int frame, const Labels& labels)
{
    // The copied descriptor keeps the size and grid of the reference frame. Pixel type, channel
    // count, shift and scale are replaced, since those describe the reference's intensities and
    // not label values.
    ImageDescriptor d = m_referenceImages.get(frame)->descriptor();
    d.pixelType = PixelType::UnsignedByte;
    d.channels = 1;
    d.shift = 0.0;
    d.scale = 1.0;
    auto labelImage = std::make_shared<SharedImage>(std::make_shared<GlImage>(d));
    // The image joins the output before anything is painted, so a failure below still leaves it
    // there. The output starts without images and frames are added in order, so the new image has
    // the index that setMatrix() is given.
    m_output->add(labelImage);
    m_output->setMatrix(m_referenceImages.matrix(frame), frame);
    m_output->setModality(Modality::Label);

    SharedImageSet grid;
    // A set of just this image confines the conversion to the current frame. It shares the image
    // with the output, so painting below shows up there directly.
    grid.add(labelImage);
    for (AnatomicalStructure* structure : frameCollection(frame)->anatomicalStructures())
    {
        const std::string identifier = structure->identifier();
        for (auto& [key, entry] : structure->meshes())
        {
            const Label* label = labelFor(labels, identifier, key);
            // A mesh without label is left out on purpose and does not fail the run: a given table
            // may select just some of the meshes.
            if (!label)
            {
                Log::log(Log::Debug, "",
                         "Skipping mesh " + identifier + "/" + key + " as it is not in the label data component.");
                continue;
            }
            MeshToLabelMapAlgorithm conversion(entry.value().get(), &grid);
            conversion.compute();
            const std::vector<std::unique_ptr<SharedImageSet>> masks = conversion.takeOutput().extractAll<SharedImageSet>();
            if (masks.empty() || !masks.front()->get(-1))
            {
                Log::log(Log::Error, "", "Failed to extract mesh");
                return false;
            }
            ImageMath::paintLabel(*labelImage, *masks.front()->get(-1), label->value);
        }
    }
    return true;
}
}    // namespace Revududu::AnatomicalStructureProcessing
