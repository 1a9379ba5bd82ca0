#pragma once

#include "platform/algo/IoAlgorithm.h"

#include <vector>

namespace Revududu
{
class Mesh;

/// Reads and writes triangle meshes as STL files ("stl").
///
/// Writing (made for one or more meshes) stores binary STL in world coordinates: every vertex
/// goes through its mesh's matrix to world, and every triangle gets its face normal (the unit
/// normal of its corners in order, counter-clockwise seen from outside; zero for a degenerate
/// triangle). Several meshes go into one file, one after the other.
///
/// Reading takes binary and ASCII STL and gives one mesh named after the file's base name
/// ("liver" for "a/liver.stl"), with an identity matrix, whose vertices are the distinct
/// corner positions: corners at exactly equal positions become one vertex. The normals on
/// file are not used.
///
/// Status Success or Error; the reason of a failure is logged at level 4 (error), category
/// "IO.MeshIoAlgorithm".
class MeshIoAlgorithm : public IoAlgorithm
{
public:
    /// A reader.
    MeshIoAlgorithm();
    /// A writer of these meshes (not owned; they must outlive compute()).
    explicit MeshIoAlgorithm(std::vector<Mesh*> meshes);
    ~MeshIoAlgorithm() override;

    /// A reader for an empty list, a writer for a list of meshes only.
    static bool createCompatible(const DataList& data, Algorithm** out);

    std::vector<std::string> supportedFileExtensions() const override { return {"stl"}; }
    void compute() override;
    OwningDataList takeOutput() override;

private:
    bool write();
    bool read();

    std::vector<Mesh*> m_meshes;
    OwningDataList m_output;
};
}    // namespace Revududu
