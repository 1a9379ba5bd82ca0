#include "processing/MergeASCAlgorithm.h"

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

#include <functional>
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

/// Combines one key's objects with a host combination algorithm; the first object of the
/// algorithm's output of the right kind is the result, none means no result.
template <class Object, class Combination, class... Setup>
std::unique_ptr<Object> combineWith(const std::vector<Object*>& objects, Setup&&... setup)
{
    Combination combination(objects);
    (setup(combination), ...);
    combination.compute();
    OwningDataList output = combination.takeOutput();
    for (std::unique_ptr<Data>& element : output.elements())
        if (auto* object = dynamic_cast<Object*>(element.get()))
        {
            element.release();
            return std::unique_ptr<Object>(object);
        }
    return nullptr;
}

/// Joins one object kind of the source stores into the target store, key by key: each key's
/// objects (in source order) are combined, and the entry attributes of the last source holding
/// the key win. A key whose combination yields nothing is removed from the target.
template <class T>
void joinKVStores(const std::vector<std::reference_wrapper<KeyValueStore<T>>>& sources, KeyValueStore<T>& target,
                  const std::function<T(const std::vector<typename T::element_type*>&)>& combine)
{
    using Object = typename T::element_type;
    std::vector<std::string> keys;
    for (const KeyValueStore<T>& source : sources)
        for (const auto& [key, entry] : source)
            keys.push_back(key);

    std::map<std::string, std::pair<Properties, std::vector<Object*>>> table;
    for (const std::string& key : keys)
    {
        Properties attributes;
        std::vector<Object*> objects;
        for (KeyValueStore<T>& source : sources)
            if (source.has(key))
            {
                objects.push_back(source[key].value().get());
                attributes = source[key].attributes();
            }
        table[key] = {std::move(attributes), std::move(objects)};
    }

    for (auto& [key, gathered] : table)
    {
        T combined = combine(gathered.second);
        if (!combined)
        {
            target.take(key);
            continue;
        }
        typename KeyValueStore<T>::Entry& entry = target[key];
        entry = std::move(combined);
        const Properties& attributes = gathered.first;
        entry.modify([&attributes](Properties& current) { current = attributes; });
    }
}

template <class T, class Stores>
std::vector<std::reference_wrapper<KeyValueStore<T>>> storesOf(const std::vector<std::unique_ptr<AnatomicalStructure>>& structures,
                                                               Stores stores)
{
    std::vector<std::reference_wrapper<KeyValueStore<T>>> list;
    for (const std::unique_ptr<AnatomicalStructure>& structure : structures)
        list.push_back(std::ref((*structure.*stores)()));
    return list;
}

/// Takes the listed structures out of the collection and joins their meshes, point clouds and
/// images into the structure with the result identifier (made when missing). When the
/// collection refuses that structure, the taken ones go back in their order and nothing is
/// joined.
void joinStructures(AnatomicalStructureCollection& collection, std::vector<std::string> identifiers,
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

    using MeshStore = KeyValueStore<std::unique_ptr<Mesh>>& (AnatomicalStructure::*)();
    using CloudStore = KeyValueStore<std::unique_ptr<PointCloud>>& (AnatomicalStructure::*)();
    using ImageStore = KeyValueStore<std::unique_ptr<SharedImageSet>>& (AnatomicalStructure::*)();
    joinKVStores<std::unique_ptr<Mesh>>(storesOf<std::unique_ptr<Mesh>>(taken, MeshStore(&AnatomicalStructure::meshes)),
                                        result->meshes(), [](const std::vector<Mesh*>& meshes) {
                                            return combineWith<Mesh, CombineMeshesAlgorithm>(meshes);
                                        });
    joinKVStores<std::unique_ptr<PointCloud>>(
        storesOf<std::unique_ptr<PointCloud>>(taken, CloudStore(&AnatomicalStructure::pointClouds)), result->pointClouds(),
        [](const std::vector<PointCloud*>& clouds) { return combineWith<PointCloud, CombinePointCloudsAlgorithm>(clouds); });
    joinKVStores<std::unique_ptr<SharedImageSet>>(
        storesOf<std::unique_ptr<SharedImageSet>>(taken, ImageStore(&AnatomicalStructure::images)), result->images(),
        [](const std::vector<SharedImageSet*>& images) {
            return combineWith<SharedImageSet, GlVolumeCompounding>(
                images, [](GlVolumeCompounding& compounding) { compounding.setMode(GlVolumeCompounding::Maximum); });
        });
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
    if (m_collections.empty())
    {
        if (Log::isAccepted(Log::Error, logCategory))
            Log::log(Log::Error, logCategory, "Not enough input data");
        return;
    }

    AnatomicalStructureCollection* target = m_collections.front();
    if (!inPlace.value())
    {
        m_output.reset();
        std::unique_ptr<AnatomicalStructure> copy = target->cloneImpl();
        m_output.reset(static_cast<AnatomicalStructureCollection*>(copy.release()));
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
    OwningDataList list;
    if (m_output)
        list.add(std::unique_ptr<Data>(m_output.release()));
    return list;
}
}    // namespace Revududu
