#pragma once

#include "platform/core/ByteBuffer.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace Revududu
{
class Mesh;

/// The STL file format: triangles given by their corner positions.
namespace StlFormat
{
/// Writes binary STL of the meshes' triangles in world coordinates, with face normals, to the
/// stream as it goes, never holding the whole file; "" when written (the stream tells whether
/// its bytes went out), else why the meshes cannot be STL.
std::string writeBinary(const std::vector<const Mesh*>& meshes, std::ostream& out);

/// The mesh of binary or ASCII STL bytes, corners at equal positions welded into one vertex;
/// null, with the reason in `error`, when the bytes are neither, or when a corner is not a
/// finite position (NaN or infinite).
///
/// Bytes are binary STL when their size is exactly that of the triangle count they announce
/// (84 + 50 per triangle), whatever their first word; otherwise they must be ASCII STL: one
/// or more solids ("solid" … "endsolid"), whose triangles all go into the one mesh, and nothing
/// but white space after the last.
std::unique_ptr<Mesh> read(ByteBufferView bytes, std::string& error);

/// How many bytes from the start of a file mayBeStl() looks at.
constexpr std::size_t headBytes = 128;
/// Whether a file of `size` bytes that starts with `head` (its first headBytes bytes, or all of
/// them) may be STL: false, with the reason read() would give in `error`, when it is neither
/// binary STL of its size nor starts as ASCII STL. A reader so refuses a large file that is no
/// STL without reading it.
bool mayBeStl(ByteBufferView head, std::uint64_t size, std::string& error);
}    // namespace StlFormat
}    // namespace Revududu
