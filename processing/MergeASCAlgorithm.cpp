#include "processing/MergeASCAlgorithm.h"

#include "io/UnreadContent.h"
#include "model/GenericASC.h"
#include "model/StandardKeys.h"
#include "model/GetOrCreateStructure.h"
#include "platform/algorithms/CombineMeshesAlgorithm.h"
#include "platform/algorithms/CombinePointCloudsAlgorithm.h"
#include "platform/algorithms/GlVolumeCompounding.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/image/SharedImageSet.h"
#include "platform/core/Log.h"
#include "platform/core/String.h"

#include <fmt/format.h>

#include <map>

namespace Revududu
{
namespace
{
constexpr std::string_view logCategory = "Rivized.MergeASCAlgorithm";

std::vector<std::string> spineIdentifiers()
{
    std::vector<std::string> identifiers;
    for (auto [letter, count] : {std::pair{'L', 6}, std::pair{'T', 12}, std::pair{'C', 7}})
        for (int i = 1; i <= count; ++i)
            identifiers.push_back(fmt::format("{}{}", letter, i));
    return identifiers;
}

std::vector<std::string> sacrumIdentifiers()
{
    std::vector<std::string> identifiers{std::string(Keys::Spine::Sacrum::key)};
    for (int i = 1; i <= 7; ++i)
        identifiers.push_back(fmt::format("S{}", i));
    return identifiers;
}

/// Runs a host combination algorithm; the first object of its output of the right kind is the
/// result, none means no result.
template <class Object>
std::unique_ptr<Object> resultOf(Algorithm& combination)
{
    combination.compute();
    std::vector<std::unique_ptr<Object>> results = combination.takeOutput().extractAll<Object>();
    return results.empty() ? nullptr : std::move(results.front());
}

/// Joins one object kind (the store `store` picks) of the taken structures into the result,
/// key by key: each key's objects (in the structures' order) are combined, and the entry
/// attributes of the last structure holding the key win. A key whose combination yields
/// nothing is removed from the result.
template <class Object, class Store, class Combine>
void joinKVStores(const std::vector<std::unique_ptr<AnatomicalStructure>>& taken, AnatomicalStructure& result,
                Store store, Combine combine)
{
    std::map<std::string, std::pair<Properties, std::vector<Object*>>> table;
    for (const std::unique_ptr<AnatomicalStructure>& structure : taken)
        for (auto& [key, entry] : store(*structure))
        {
            auto& gathered = table[key];
            gathered.first = entry.attributes();
            gathered.second.push_back(entry.value().get());
        }

    KeyValueStore<std::unique_ptr<Object>>& target = store(result);
    for (auto& [key, gathered] : table)
    {
        std::unique_ptr<Object> combined = combine(gathered.second);
        if (!combined)
        {
            target.take(key);
            continue;
        }
        typename KeyValueStore<std::unique_ptr<Object>>::Entry& entry = target[key];
        entry = std::move(combined);
        const Properties& attributes = gathered.first;
        entry.modify([&attributes](Properties& current) { current = attributes; });
    }
}

/// Takes the listed structures out of the collection and joins their meshes, point clouds and
/// images, and what they keep unread from a file, into the structure with the result identifier
/// (made when missing). When the collection refuses that structure, the taken ones go back in
/// their order and nothing is joined.
void joinStructures(AnatomicalStructureCollection& collection, const std::vector<std::string>& identifiers,
                    const std::string& resultIdentifier)
{
    std::vector<std::unique_ptr<AnatomicalStructure>> taken;
    for (const std::string& identifier : identifiers)
        if (AnatomicalStructure* structure = collection.anatomicalStructureByIdentifier(identifier))
            taken.push_back(collection.takeAnatomicalStructure(structure));

    AnatomicalStructure* result = RivizedPluginUtils::getOrCreate(collection, resultIdentifier);
    if (!result)
    {
        for (std::unique_ptr<AnatomicalStructure>& structure : taken)
            collection.addAnatomicalStructure(std::move(structure));
        Log::log(Log::Error, "", "Failed to create joined structure " + resultIdentifier);
        return;
    }

    joinKVStores<Mesh>(taken, *result, [](AnatomicalStructure& s) -> auto& { return s.meshes(); },
                     [](const std::vector<Mesh*>& meshes) {
                         CombineMeshesAlgorithm combination(meshes);
                         return resultOf<Mesh>(combination);
                     });
    joinKVStores<PointCloud>(taken, *result, [](AnatomicalStructure& s) -> auto& { return s.pointClouds(); },
                           [](const std::vector<PointCloud*>& clouds) {
                               CombinePointCloudsAlgorithm combination(clouds);
                               return resultOf<PointCloud>(combination);
                           });
    joinKVStores<SharedImageSet>(taken, *result, [](AnatomicalStructure& s) -> auto& { return s.images(); },
                               [](const std::vector<SharedImageSet*>& images) {
                                   GlVolumeCompounding compounding(images);
                                   compounding.setMode(GlVolumeCompounding::Maximum);
                                   return resultOf<SharedImageSet>(compounding);
                               });
    // What a file held for the structures that nothing here reads goes on with them, for a save
    // to write back.
    for (const std::unique_ptr<AnatomicalStructure>& structure : taken)
    {
        const auto report = [&](const std::string& part, const std::string& what) {
            Log::warning(logCategory, fmt::format("Joining \"{}\" into \"{}\": {}, kept unread, {}",
                                                  structure->identifier(), resultIdentifier, part, what));
        };
        ASCRevududuFileUtils::joinUnreadContent(*result, *structure, report);
    }
    collection.collectionChanged.emitSignal();
}
}    // namespace

MergeASCAlgorithm::MergeASCAlgorithm(std::vector<AnatomicalStructureCollection*> collections)
    : m_collections(std::move(collections))
{
    if (m_collections.size() != 1)
        for (ParameterBase* group : {static_cast<ParameterBase*>(&mergeSpine), static_cast<ParameterBase*>(&mergeRibs),
                                     static_cast<ParameterBase*>(&mergeLungs), static_cast<ParameterBase*>(&mergeSacrum)})
            group->setAttribute("hidden", "true");
}

MergeASCAlgorithm::~MergeASCAlgorithm() = default;

bool MergeASCAlgorithm::createCompatible(const DataList& data, Algorithm** out)
{
    std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    if (collections.empty())
        return false;
    if (collections.size() == 1 && !dynamic_cast<GenericASC*>(collections.front()))
        return false;
    if (out)
        *out = new MergeASCAlgorithm(std::move(collections));
    return true;
}

void MergeASCAlgorithm::compute()
{
    // A copy of an earlier run is not this run's result.
    m_output.reset();
    if (m_collections.empty())
    {
        Log::log(Log::Error, logCategory, "Not enough input data");
        return;
    }

    AnatomicalStructureCollection* target = m_collections.front();
    if (!inPlace.value())
    {
        m_output = target->cloneCollection();
        target = m_output.get();
    }

    if (m_collections.size() > 1)
    {
        for (std::size_t i = 1; i < m_collections.size(); ++i)
            target->merge(*m_collections[i], true);
        setStatus(Success);
        return;
    }

    // Both lists come from the input, which has the identifiers of its fresh copy.
    std::vector<std::string> ribs;
    std::vector<std::string> lungs;
    for (const AnatomicalStructure* structure : m_collections.front()->anatomicalStructures())
    {
        const std::string identifier = structure->identifier();
        if (String::iContains(identifier, "rib"))
            ribs.push_back(identifier);
        if (String::iContains(identifier, "lung"))
            lungs.push_back(identifier);
    }
    if (mergeSpine.value())
        joinStructures(*target, spineIdentifiers(), std::string(Keys::Spine::key));
    if (mergeRibs.value())
        joinStructures(*target, ribs, std::string(Keys::Ribs::key));
    if (mergeLungs.value())
        joinStructures(*target, lungs, std::string(Keys::Lungs::key));
    if (mergeSacrum.value())
        joinStructures(*target, sacrumIdentifiers(), std::string(Keys::Spine::Sacrum::key));
    setStatus(Success);
}

OwningDataList MergeASCAlgorithm::takeOutput()
{
    return OwningDataList::of(std::move(m_output));
}
}    // namespace Revududu
