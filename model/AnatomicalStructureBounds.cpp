#include "model/AnatomicalStructure.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

namespace Revududu
{
namespace
{
using RivizedPlugin::ContentType;

// Every point costs one product with a matrix formed once per object; nothing is allocated.
class BoxInFrame
{
public:
    explicit BoxInFrame(const Eigen::Matrix4d& frameToWorld)
        : m_worldToFrame(frameToWorld.inverse())
    {
    }

    /// A matrix taking an object's coordinates into the frame.
    Eigen::Matrix4d fromObject(const Eigen::Matrix4d& objectToWorld) const { return m_worldToFrame * objectToWorld; }
    const Eigen::Matrix4d& fromWorld() const { return m_worldToFrame; }

    void add(const Eigen::Matrix4d& toFrame, const Eigen::Vector3d& p)
    {
        m_box.addPoint((toFrame * p.homogeneous()).head<3>());
    }

    /// The eight corners of a box centred on the origin with the given extent; flat (z = 0)
    /// for a 2-D image.
    void addCentredBox(const Eigen::Matrix4d& toFrame, const Eigen::Vector3d& extent, bool flat)
    {
        const Eigen::Vector3d half = 0.5 * extent;
        for (int corner = 0; corner < 8; ++corner)
        {
            const Eigen::Vector3d p((corner & 1) ? half.x() : -half.x(), (corner & 2) ? half.y() : -half.y(),
                                    flat ? 0.0 : ((corner & 4) ? half.z() : -half.z()));
            add(toFrame, p);
        }
    }

    /// A box given in world coordinates, by its corners.
    void addWorldBox(const Geometry::AlignedBox& world)
    {
        if (!world.isValid())
            return;
        for (int corner = 0; corner < 8; ++corner)
        {
            const Eigen::Vector3d p((corner & 1) ? world.max().x() : world.min().x(),
                                    (corner & 2) ? world.max().y() : world.min().y(),
                                    (corner & 4) ? world.max().z() : world.min().z());
            add(m_worldToFrame, p);
        }
    }

    const Geometry::AlignedBox& box() const { return m_box; }

private:
    Eigen::Matrix4d m_worldToFrame;
    Geometry::AlignedBox m_box;
};

void addImages(const KeyValueStore<std::unique_ptr<SharedImageSet>>& images, BoxInFrame& box)
{
    for (const auto& [key, entry] : images)
    {
        const SharedImageSet* set = entry.value().get();
        if (!set)
            continue;
        for (int i = 0; i < set->size(); ++i)
        {
            const SharedImage* image = set->get(i);
            const ImageDescriptor descriptor = image->descriptor();
            box.addCentredBox(box.fromObject(image->matrixToWorld()), descriptor.extent(), descriptor.dimension() == 2);
        }
        // What the set itself reports covers the same space, and is in world coordinates.
        box.addWorldBox(set->bounds());
    }
}
}    // namespace

Geometry::AlignedBox AnatomicalStructure::bounds(const Eigen::Matrix4d& matrix,
                                                 const std::vector<ContentType>& contentTypes) const
{
    if (contentTypes.empty())
        return {};
    BoxInFrame box(matrix);
    for (ContentType type : contentTypes)
    {
        switch (type)
        {
            case ContentType::Meshes:
                for (const auto& [key, entry] : m_meshes)
                    if (const Mesh* mesh = entry.value().get())
                    {
                        const Eigen::Matrix4d toFrame = box.fromObject(mesh->matrixToWorld());
                        for (int i = 0; i < mesh->numberOfVertices(); ++i)
                            box.add(toFrame, mesh->vertex(i));
                    }
                break;
            case ContentType::PointClouds:
                for (const auto& [key, entry] : m_pointClouds)
                    if (const PointCloud* cloud = entry.value().get())
                    {
                        const Eigen::Matrix4d toFrame = box.fromObject(cloud->matrixToWorld());
                        for (const Eigen::Vector3d& p : cloud->points())
                            box.add(toFrame, p);
                    }
                break;
            case ContentType::Keypoints:
                // An entry that never got a point holds NaN: no point to add.
                for (const auto& [key, entry] : m_keypoints)
                    if (!entry.value().hasNaN())
                        box.add(box.fromWorld(), entry.value());
                break;
            case ContentType::Splines:
                for (const auto& [key, entry] : m_splines)
                    if (const Spline* spline = entry.value().get())
                        for (const Eigen::Vector3d& p : spline->getPoints())
                            box.add(box.fromWorld(), p);
                break;
            case ContentType::Images: addImages(m_images, box); break;
            case ContentType::Graphs:
                for (const auto& [key, entry] : m_graphs)
                    if (const Graph* graph = entry.value().get())
                    {
                        const Eigen::Matrix4d toFrame = box.fromObject(graph->matrixToWorld());
                        graph->forEachNode([&](int, const Graph::NodeInfo& node) { box.add(toFrame, node.position); });
                    }
                break;
            default: break;
        }
    }
    return box.box();
}
}    // namespace Revududu
