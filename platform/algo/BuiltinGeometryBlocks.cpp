/*
 * Encodes meshes, point clouds and graphs as flat runs of values and picks the encoding that fits
 * a data element. A reader takes the fields in exactly the order its writer put them out, so a
 * change on one side needs the same change on the other. typeOf() decides for write() and
 * bulkDescription(), while read() goes by the type its caller passes. On bad input the readers
 * mostly mark the ByteReader as failed, carry on with what they have, and check that mark before
 * they hand out an element.
 */
#include "platform/algo/BuiltinBlocks.h"

#include "platform/algo/UnknownBlock.h"
#include "platform/core/PropertiesBinary.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/image/PixelType.h"
#include "platform/image/SharedImageSet.h"

#include <fmt/format.h>

namespace Revududu::BuiltinBlocks
{
namespace
{
void writeFeatures(ByteWriter& out, const std::vector<double>& features)
{
    out.write(static_cast<std::uint32_t>(features.size()));
    out.writeArray(features.data(), features.size());
}

// A missing count gives an empty vector, just as a stored count of 0 does, so callers tell the two
// apart by in.failed().
std::vector<double> readFeatures(ByteReader& in)
{
    std::vector<double> features;
    if (const std::optional<std::size_t> n = in.readCount(sizeof(double)))
    {
        features.resize(*n);
        in.readArray(features.data(), *n);
    }
    return features;
}

// The name is the one part of a descriptor that goes into the file, and readDescriptors() builds
// the descriptor from it alone.
void writeDescriptors(ByteWriter& out, const std::vector<Graph::FeatureDescriptor>& descriptors)
{
    out.write(static_cast<std::uint32_t>(descriptors.size()));
    for (const Graph::FeatureDescriptor& d : descriptors)
        out.writeString(d.name);
}

std::vector<Graph::FeatureDescriptor> readDescriptors(ByteReader& in)
{
    std::vector<Graph::FeatureDescriptor> descriptors;
    const std::optional<std::size_t> n = in.readCount(4);
    for (std::size_t i = 0; n && i < *n; ++i)
        descriptors.push_back({in.readString()});
    return descriptors;
}

/// Four floats per colour.
void writeColors(ByteWriter& out, const std::vector<Eigen::Vector4f>& colors)
{
    out.write(static_cast<std::uint32_t>(colors.size()));
    for (const Eigen::Vector4f& c : colors)
        out.writeArray(c.data(), 4);
}

// Shared by the vertex and the halfedge colours of a mesh; a colour takes 16 bytes. Whether the
// number of colours fits the mesh is for readMesh() to check.
std::vector<Eigen::Vector4f> readColors(ByteReader& in)
{
    std::vector<Eigen::Vector4f> colors;
    if (const std::optional<std::size_t> n = in.readCount(4 * sizeof(float)))
    {
        colors.resize(*n);
        for (Eigen::Vector4f& c : colors)
            in.readArray(c.data(), 4);
    }
    return colors;
}
}    // namespace

void writeMesh(const Mesh& mesh, ByteWriter& out)
{
    writeMatrix(out, mesh.matrix());
    out.write(static_cast<std::uint32_t>(mesh.numberOfVertices()));
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
    {
        // Positions are narrowed to 32-bit floats, so a vertex takes 12 bytes and comes back
        // rounded to float precision. Point clouds, in contrast, keep their doubles.
        const Eigen::Vector3f v = mesh.vertex(i).cast<float>();
        out.writeArray(v.data(), 3);
    }
    out.write(static_cast<std::uint32_t>(mesh.numberOfFaces()));
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
        out.writeArray(mesh.faceVertices(f).data(), 3);
    out.writeBool(mesh.hasFaceLabels());
    if (mesh.hasFaceLabels())
        for (int f = 0; f < mesh.numberOfFaces(); ++f)
            out.write(mesh.faceLabel(f));
    // Without vertex colours a count of 0 is stored. The layout has to match writeColors(), a
    // count and then four floats per colour, because readMesh() reads this part with readColors().
    const int vertexColors = mesh.hasVertexColors() ? mesh.numberOfVertices() : 0;
    out.write(static_cast<std::uint32_t>(vertexColors));
    for (int i = 0; i < vertexColors; ++i)
        out.writeArray(mesh.vertexColor(i).data(), 4);
    writeColors(out, mesh.halfedgeColors());
}

std::unique_ptr<Mesh> readMesh(ByteReader& in)
{
    auto mesh = std::make_unique<Mesh>();
    mesh->setMatrix(readMatrix(in));
    mesh->beginUpdate();
    const std::optional<std::size_t> vertices = in.readCount(3 * sizeof(float));
    for (std::size_t i = 0; vertices && i < *vertices; ++i)
    {
        Eigen::Vector3f v;
        in.readArray(v.data(), 3);
        mesh->addVertex(v.cast<double>());
    }
    const std::optional<std::size_t> faces = in.readCount(3 * sizeof(std::uint32_t));
    for (std::size_t f = 0; faces && f < *faces; ++f)
    {
        Mesh::Face face;
        in.readArray(face.data(), 3);
        // A refused face makes the whole mesh invalid. Dropping it quietly would shift the numbers
        // of the faces after it, and the labels below are matched to faces by number.
        if (!mesh->addFace(face))
            in.fail();
    }
    if (in.readBool())
    {
        // The file holds no label count, as there is one label per face. The remaining bytes are
        // compared before the vector is sized: 10 faces need 40 bytes, and with 39 left 39 / 4
        // gives 9, so the vector stays empty and the size check below fails the read.
        std::vector<std::uint32_t> labels(in.remaining() / sizeof(std::uint32_t) >= std::size_t(mesh->numberOfFaces())
                                              ? std::size_t(mesh->numberOfFaces())
                                              : 0);
        if (labels.size() != std::size_t(mesh->numberOfFaces()))
            in.fail();
        in.readArray(labels.data(), labels.size());
        for (std::size_t f = 0; f < labels.size(); ++f)
            mesh->setFaceLabel(int(f), labels[f], true);
    }
    const std::vector<Eigen::Vector4f> vertexColors = readColors(in);
    // Either there are no vertex colours or there is one per vertex; 5 colours for 3 vertices fail
    // the read. The loop below tests for failure, so no colour is set for a vertex that does not
    // exist.
    if (!vertexColors.empty() && vertexColors.size() != std::size_t(mesh->numberOfVertices()))
        in.fail();
    for (std::size_t i = 0; i < vertexColors.size() && !in.failed(); ++i)
        mesh->setVertexColor(int(i), vertexColors[i]);
    if (!mesh->setHalfedgeColors(readColors(in)))
        in.fail();
    // Reached on failure too, since the errors above only mark the reader instead of returning.
    // That keeps beginUpdate() and endUpdate() paired.
    mesh->endUpdate();
    return in.failed() ? nullptr : std::move(mesh);
}

void writePointCloud(const PointCloud& cloud, ByteWriter& out)
{
    writeMatrix(out, cloud.matrix());
    out.write(static_cast<std::uint32_t>(cloud.points().size()));
    for (const Eigen::Vector3d& p : cloud.points())
        out.writeArray(p.data(), 3);
}

std::unique_ptr<PointCloud> readPointCloud(ByteReader& in)
{
    const Eigen::Matrix4d matrix = readMatrix(in);
    std::vector<Eigen::Vector3d> points;
    if (const std::optional<std::size_t> n = in.readCount(3 * sizeof(double)))
    {
        points.resize(*n);
        for (Eigen::Vector3d& p : points)
            in.readArray(p.data(), 3);
    }
    // Tested before the cloud is built, so points from a read that failed part way do not end up
    // in an element.
    if (in.failed())
        return nullptr;
    auto cloud = std::make_unique<PointCloud>(std::move(points));
    cloud->setMatrix(matrix);
    return cloud;
}

void writeGraph(const Graph& graph, ByteWriter& out)
{
    writeMatrix(out, graph.matrix());
    out.writeBool(graph.isDirected());
    writeDescriptors(out, graph.nodeFeatures());
    writeDescriptors(out, graph.edgeFeatures());
    out.write(static_cast<std::uint32_t>(graph.nodeCount()));
    graph.forEachNode([&](int number, const Graph::NodeInfo& info) {
        out.write(static_cast<std::int32_t>(number));
        out.writeArray(info.position.data(), 3);
        out.write(info.radius);
        writeFeatures(out, info.features);
        PropertiesBinary::write(out, info.properties);
    });
    // Edges follow in a second pass, after the last node, so that both ends of an edge exist when
    // readGraph() adds it. Only the lists are written, without node numbers: the reader assigns
    // them to nodes 0, 1, 2 and so on, which relies on both passes visiting the nodes in the same
    // order.
    graph.forEachNode([&](int number, const Graph::NodeInfo&) {
        const Graph::Node& node = *graph.node(number);
        out.write(static_cast<std::uint32_t>(node.edges.size()));
        for (const auto& [neighbour, info] : node.edges)
        {
            out.write(static_cast<std::int32_t>(neighbour));
            out.writeBool(info.has_value());
            if (info)
                writeFeatures(out, info->features);
        }
    });
}

std::unique_ptr<Graph> readGraph(ByteReader& in)
{
    auto graph = std::make_unique<Graph>();
    graph->setMatrix(readMatrix(in));
    const bool directed = in.readBool();
    graph->nodeFeatures() = readDescriptors(in);
    graph->edgeFeatures() = readDescriptors(in);
    // Number, position, radius, feature count and the smallest property tree.
    constexpr std::size_t minNodeBytes = 4 + 4 * 8 + 4 + 16;
    // The least a node can take is 4 + 32 + 4 + 16 = 56 bytes. A field added to the node record
    // has to be added to this sum as well.
    const std::optional<std::size_t> nodes = in.readCount(minNodeBytes);
    for (std::size_t i = 0; nodes && i < *nodes && !in.failed(); ++i)
    {
        // Nodes are numbered as they were added, so a stored node must get its own number back.
        const auto number = in.read<std::int32_t>();
        Graph::NodeInfo info;
        in.readArray(info.position.data(), 3);
        info.radius = in.read<double>();
        info.features = readFeatures(in);
        std::optional<Properties> properties = PropertiesBinary::read(in);
        // The first node must carry number 0, the next 1, and so on, because stored edges name
        // their neighbours by number. The properties are tested here as well, before they are
        // dereferenced below.
        if (!properties || number != graph->nodeCount())
            return nullptr;
        info.properties = std::move(*properties);
        graph->addNode(std::move(info));
    }
    // Edges are read as stored, one way each, so the adjacency comes back exactly.
    graph->setDirected(true);
    for (int from = 0; from < graph->nodeCount() && !in.failed(); ++from)
    {
        // An edge takes at least the neighbour's number and the flag; features follow only when
        // the flag is set, so they do not count towards the minimum.
        const std::optional<std::size_t> edges = in.readCount(4 + 1);
        for (std::size_t e = 0; edges && e < *edges && !in.failed(); ++e)
        {
            const auto to = in.read<std::int32_t>();
            std::optional<Graph::EdgeInfo> info;
            if (in.readBool())
                info = Graph::EdgeInfo{readFeatures(in)};
            // The failure test comes first, so an edge is not added from values that could not be
            // read. An edge the graph refuses invalidates the whole block.
            if (!in.failed() && !graph->addEdge(from, to, std::move(info)))
                in.fail();
        }
    }
    // The stored flag is applied only after the last edge, since addEdge() has to run in directed
    // mode above.
    graph->setDirected(directed);
    return in.failed() ? nullptr : std::move(graph);
}

// Tries the host's classes in turn by dynamic_cast, so a class derived from Mesh, for example, is
// stored as a plain mesh.
BlockType typeOf(const Data& data)
{
    if (dynamic_cast<const SharedImageSet*>(&data))
        return ImageSet;
    if (dynamic_cast<const Mesh*>(&data))
        return MeshBlock;
    if (dynamic_cast<const PointCloud*>(&data))
        return PointCloudBlock;
    if (dynamic_cast<const Graph*>(&data))
        return GraphBlock;
    if (const auto* unknown = dynamic_cast<const UnknownBlock*>(&data))
        return BlockType(unknown->blockType());
    return End;
}

// Of the host's encodings only the image set can report an error text. An empty text does not show
// that the bytes were written; that is kept in the writer's failed() state.
std::string write(const Data& data, ByteWriter& out)
{
    switch (typeOf(data))
    {
    case ImageSet: return writeImageSet(static_cast<const SharedImageSet&>(data), out);
    case MeshBlock: writeMesh(static_cast<const Mesh&>(data), out); return "";
    case PointCloudBlock: writePointCloud(static_cast<const PointCloud&>(data), out); return "";
    case GraphBlock: writeGraph(static_cast<const Graph&>(data), out); return "";
    default: break;
    }
    if (const auto* unknown = dynamic_cast<const UnknownBlock*>(&data))
    {
        out.writeBytes(unknown->payload().data(), unknown->payload().size());
        return "";
    }
    return "the host has no encoding of this element";
}

std::string bulkDescription(const Data& data)
{
    switch (typeOf(data))
    {
    case ImageSet:
    {
        const auto& set = static_cast<const SharedImageSet&>(data);
        std::uint64_t bytes = 0;
        for (int i = 0; i < set.size(); ++i)
        {
            const ImageDescriptor& d = set.get(i)->descriptor();
            // Widened to 64 bits before multiplying, so large sets do not overflow an int. An
            // image of 1048576 elements of 2 bytes adds 2097152.
            bytes += std::uint64_t(bytesPerElement(d.pixelType)) * d.numberOfElements();
        }
        return fmt::format("{} bytes of pixels", bytes);
    }
    case MeshBlock:
    {
        const auto& mesh = static_cast<const Mesh&>(data);
        return fmt::format("{} vertices and {} faces", mesh.numberOfVertices(), mesh.numberOfFaces());
    }
    case PointCloudBlock: return fmt::format("{} points", static_cast<const PointCloud&>(data).points().size());
    case GraphBlock: return fmt::format("{} nodes", static_cast<const Graph&>(data).nodeCount());
    default: return "";
    }
}

// A type without an encoding here gives null and leaves the reader untouched.
std::unique_ptr<Data> read(BlockType type, ByteReader& in)
{
    switch (type)
    {
    case ImageSet: return readImageSet(in);
    case MeshBlock: return readMesh(in);
    case PointCloudBlock: return readPointCloud(in);
    case GraphBlock: return readGraph(in);
    default: return nullptr;
    }
}
}    // namespace Revududu::BuiltinBlocks
