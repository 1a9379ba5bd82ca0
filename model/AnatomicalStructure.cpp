#include "model/AnatomicalStructure.h"

namespace Revududu
{
AnatomicalStructure::AnatomicalStructure(bool is2d)
    : m_is2d(is2d)
{
}

// The copy and move constructors both copy: the source keeps everything it holds. The 2-D flag
// is a property of what the stores hold (2-D or 3-D objects), so it comes along.
AnatomicalStructure::AnatomicalStructure(AnatomicalStructure& other)
    : Utils::NotCopyable()
    , Configurable()
    , m_is2d(other.m_is2d)
{
    copyStoresFrom(other);
}

AnatomicalStructure::AnatomicalStructure(AnatomicalStructure&& other)
    : Utils::NotCopyable()
    , Configurable()
    , m_is2d(other.m_is2d)
{
    copyStoresFrom(other);
}

AnatomicalStructure::~AnatomicalStructure()
{
    aboutToBeDeleted.emitSignal();
}

template <class Self, class Visit>
void AnatomicalStructure::forEachStore(Self& self, Visit&& visit)
{
    visit(self.m_keypoints);
    visit(self.m_planes);
    visit(self.m_splines);
    visit(self.m_images);
    visit(self.m_meshes);
    visit(self.m_pointClouds);
    visit(self.m_graphs);
    visit(self.m_deformations);
}

void AnatomicalStructure::copyStoresFrom(const AnatomicalStructure& other)
{
    m_keypoints = other.m_keypoints.clone();
    m_planes = other.m_planes.clone();
    m_splines = other.m_splines.clone();
    m_images = other.m_images.clone();
    m_meshes = other.m_meshes.clone();
    m_pointClouds = other.m_pointClouds.clone();
    m_graphs = other.m_graphs.clone();
    m_deformations = other.m_deformations.clone([](const AnatomicalStructureDeformation& d) { return d.clone(); });
}

void AnatomicalStructure::configure(const Properties* properties)
{
    if (!properties)
        return;
    if (const Properties* attributes = properties->subProperties("attributes"))
        m_attributes.copyFrom(*attributes);
    if (const Properties* parameters = properties->subProperties("parameters"))
        Configurable::configure(parameters);
}

void AnatomicalStructure::configuration(Properties* properties) const
{
    if (!properties)
        return;
    properties->subProperties("attributes", true)->copyFrom(m_attributes);
    Configurable::configuration(properties->subProperties("parameters", true));
}

std::string AnatomicalStructure::describe() const
{
    return "Unnamed Anatomical Structure";
}

void AnatomicalStructure::setMatrixToWorld(const Eigen::Matrix4d& matrix, bool moveObjects)
{
    // The stores read the matrix through their pointer to it: they see the new one at once.
    m_matrixToWorld = matrix;
    if (moveObjects)
        forEachStore(*this, [](auto& store) { store.synchronizeWorld(); });
    else
        forEachStore(*this, [](auto& store) { store.synchronizeLocal(); });
    matrixChanged.emitSignal();
}

bool AnatomicalStructure::empty() const
{
    bool empty = true;
    forEachStore(*this, [&empty](const auto& store) { empty = empty && store.empty(); });
    return empty;
}

void AnatomicalStructure::clear()
{
    forEachStore(*this, [](auto& store) { store.clear(); });
    configureDefaults();
    m_attributes = Properties();
    m_unreadContent = Properties();
}

std::unique_ptr<AnatomicalStructure> AnatomicalStructure::cloneImpl() const
{
    std::unique_ptr<AnatomicalStructure> copy = construct();
    // The copy's stores are empty: this only sets its matrix (and announces it).
    copy->setMatrixToWorld(m_matrixToWorld, true);
    copy->m_keypoints = m_keypoints.clone();
    copy->m_planes = m_planes.clone();
    copy->m_splines = m_splines.clone();
    copy->m_images = m_images.clone([](const SharedImageSet& set) { return set.clone(SharedImageSet::CloneAll); });
    copy->m_meshes = m_meshes.clone();
    copy->m_pointClouds = m_pointClouds.clone();
    copy->m_graphs = m_graphs.clone();
    copy->m_deformations = m_deformations.clone([](const AnatomicalStructureDeformation& d) { return d.clone(); });
    copy->m_attributes = m_attributes;
    copy->m_unreadContent = m_unreadContent;
    return copy;
}
}    // namespace Revududu
