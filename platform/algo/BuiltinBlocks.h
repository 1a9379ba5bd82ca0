#pragma once

#include "platform/core/ByteReader.h"
#include "platform/core/ByteWriter.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <string>

namespace Revududu
{
class Data;
class Graph;
class Mesh;
class PointCloud;
class SharedImageSet;

/// The container file's own encodings of the host's data elements (their block payloads);
/// name and data components are stored by the block around them.
///
/// Each write gives an error text when the element cannot be stored ("" on success); each
/// read gives the element, or null when the payload is not a valid encoding of one.
namespace BuiltinBlocks
{
enum BlockType : std::uint32_t
{
    End = 0,
    ImageSet = 1,
    MeshBlock = 2,
    PointCloudBlock = 3,
    GraphBlock = 4,
    /// A null element: an empty slot of the list.
    EmptySlot = 0xFFFFFFFFu,
};

/// The block type of an element the host encodes itself (an UnknownBlock's own type among
/// them: its payload is written back as it was read), or End for any other element.
BlockType typeOf(const Data& data);
std::string write(const Data& data, ByteWriter& out);
/// What the element holds in bulk, for a message ("2097152 bytes of pixels", "12 vertices and
/// 20 faces"); empty for elements the host does not encode.
std::string bulkDescription(const Data& data);
std::unique_ptr<Data> read(BlockType type, ByteReader& in);

std::string writeImageSet(const SharedImageSet& set, ByteWriter& out);
std::unique_ptr<SharedImageSet> readImageSet(ByteReader& in);
void writeMesh(const Mesh& mesh, ByteWriter& out);
std::unique_ptr<Mesh> readMesh(ByteReader& in);
void writePointCloud(const PointCloud& cloud, ByteWriter& out);
std::unique_ptr<PointCloud> readPointCloud(ByteReader& in);
void writeGraph(const Graph& graph, ByteWriter& out);
std::unique_ptr<Graph> readGraph(ByteReader& in);

void writeMatrix(ByteWriter& out, const Eigen::Matrix4d& matrix);
Eigen::Matrix4d readMatrix(ByteReader& in);
}    // namespace BuiltinBlocks
}    // namespace Revududu
