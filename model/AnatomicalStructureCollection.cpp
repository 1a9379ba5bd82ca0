#include "model/AnatomicalStructureCollection.h"

#include "model/AnatomicalStructureDataWrapper.h"
#include "platform/core/Log.h"

namespace Revududu
{
AnatomicalStructureCollection::AnatomicalStructureCollection(bool is2d)
    : AnatomicalStructure(is2d)
    , Data("")
{
    anatomicalStructureAdded.connect(this, &AnatomicalStructureCollection::createNode);
    anatomicalStructureRemoved.connect(this, &AnatomicalStructureCollection::removeNode);
}

AnatomicalStructureCollection::~AnatomicalStructureCollection() = default;

void AnatomicalStructureCollection::createNode(AnatomicalStructure* structure)
{
    auto node = std::make_unique<AnatomicalStructureDataWrapper>(*structure);
    AnatomicalStructureDataWrapper* added = node.get();
    // A node left behind by a structure whose removal was not announced goes unannounced.
    m_nodes[structure] = std::move(node);
    if (m_childrenEnabled)
        signalChildAdded.emitSignal(added);
}

void AnatomicalStructureCollection::removeNode(AnatomicalStructure* structure)
{
    auto it = m_nodes.find(structure);
    if (it == m_nodes.end())
        return;
    std::unique_ptr<AnatomicalStructureDataWrapper> node = std::move(it->second);
    m_nodes.erase(it);
    if (m_childrenEnabled)
        signalChildRemoved.emitSignal(node.get());
}

std::vector<const AnatomicalStructure*> AnatomicalStructureCollection::anatomicalStructures() const
{
    const int count = numAnatomicalStructures();
    std::vector<const AnatomicalStructure*> structures;
    structures.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        structures.push_back(anatomicalStructure(i));
    return structures;
}

std::vector<AnatomicalStructure*> AnatomicalStructureCollection::anatomicalStructures()
{
    const int count = numAnatomicalStructures();
    std::vector<AnatomicalStructure*> structures;
    structures.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        structures.push_back(anatomicalStructure(i));
    return structures;
}

int AnatomicalStructureCollection::anatomicalStructureIndex(const AnatomicalStructure* structure) const
{
    const int count = numAnatomicalStructures();
    for (int i = 0; i < count; ++i)
        if (anatomicalStructure(i) == structure)
            return i;
    return -1;
}

const AnatomicalStructure* AnatomicalStructureCollection::anatomicalStructureByIdentifier(const std::string& identifier) const
{
    const int count = numAnatomicalStructures();
    for (int i = 0; i < count; ++i)
        if (const AnatomicalStructure* structure = anatomicalStructure(i); structure->identifier() == identifier)
            return structure;
    return nullptr;
}

AnatomicalStructure* AnatomicalStructureCollection::anatomicalStructureByIdentifier(const std::string& identifier)
{
    return const_cast<AnatomicalStructure*>(std::as_const(*this).anatomicalStructureByIdentifier(identifier));
}

std::vector<const AnatomicalStructure*>
AnatomicalStructureCollection::allAnatomicalStructuresByIdentifier(const std::string& identifier) const
{
    std::vector<const AnatomicalStructure*> found;
    const int count = numAnatomicalStructures();
    for (int i = 0; i < count; ++i)
        if (const AnatomicalStructure* structure = anatomicalStructure(i); structure->identifier() == identifier)
            found.push_back(structure);
    return found;
}

std::vector<AnatomicalStructure*> AnatomicalStructureCollection::allAnatomicalStructuresByIdentifier(const std::string& identifier)
{
    std::vector<AnatomicalStructure*> found;
    const int count = numAnatomicalStructures();
    for (int i = 0; i < count; ++i)
        if (AnatomicalStructure* structure = anatomicalStructure(i); structure->identifier() == identifier)
            found.push_back(structure);
    return found;
}

bool AnatomicalStructureCollection::addAnatomicalStructure(std::unique_ptr<AnatomicalStructure>)
{
    return false;
}

std::unique_ptr<AnatomicalStructure> AnatomicalStructureCollection::takeAnatomicalStructure(AnatomicalStructure*)
{
    return nullptr;
}

void AnatomicalStructureCollection::merge(const AnatomicalStructureCollection& other, bool skipExisting)
{
    static constexpr const char* category = "AnatomicalStructureCollection::merge";
    for (const AnatomicalStructure* structure : other.anatomicalStructures())
    {
        if (skipExisting && anatomicalStructureByIdentifier(structure->identifier()))
        {
            Log::logLazily(Log::Warning, category,
                           [&] { return "Skipping " + structure->describe() + ", as it exists already."; });
            continue;
        }
        addAnatomicalStructure(structure->cloneImpl());
    }
}

std::unique_ptr<AnatomicalStructureCollection> AnatomicalStructureCollection::cloneCollection() const
{
    std::unique_ptr<AnatomicalStructure> clone = cloneImpl();
    auto* collection = dynamic_cast<AnatomicalStructureCollection*>(clone.get());
    if (!collection)
        return nullptr;
    clone.release();
    return std::unique_ptr<AnatomicalStructureCollection>(collection);
}

bool AnatomicalStructureCollection::empty() const
{
    return size() == 0 && AnatomicalStructure::empty();
}

void AnatomicalStructureCollection::clear()
{
    for (AnatomicalStructure* structure : anatomicalStructures())
        takeAnatomicalStructure(structure).reset();
    AnatomicalStructure::clear();
    m_unreadElements.clear();
}

Geometry::AlignedBox AnatomicalStructureCollection::bounds() const
{
    using RivizedPlugin::ContentType;
    static const std::vector<ContentType> kinds = {ContentType::Keypoints, ContentType::PointClouds, ContentType::Meshes,
                                                   ContentType::Splines, ContentType::Graphs};
    const Eigen::Matrix4d world = Eigen::Matrix4d::Identity();
    Geometry::AlignedBox box;
    for (const AnatomicalStructure* structure : anatomicalStructures())
        box.addBox(structure->bounds(world, kinds));
    box.addBox(AnatomicalStructure::bounds(world, kinds));
    return box;
}

DataList AnatomicalStructureCollection::children() const
{
    DataList list;
    if (!m_childrenEnabled)
        return list;
    // A structure whose addition was not announced (a blocked signal) gets its node here.
    for (const AnatomicalStructure* structure : anatomicalStructures())
    {
        std::unique_ptr<AnatomicalStructureDataWrapper>& node = m_nodes[structure];
        if (!node)
            node = std::make_unique<AnatomicalStructureDataWrapper>(*structure);
        list.add(node.get());
    }
    return list;
}

void AnatomicalStructureCollection::setEnableChildren(bool enable)
{
    if (m_childrenEnabled == enable)
        return;
    DataList nodes;
    if (enable)
    {
        m_childrenEnabled = true;
        nodes = children();
    }
    else
    {
        nodes = children();
        m_childrenEnabled = false;
    }
    for (Data* node : nodes)
        (enable ? signalChildAdded : signalChildRemoved).emitSignal(node);
}
}    // namespace Revududu
