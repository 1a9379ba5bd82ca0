#pragma once

#include "platform/algo/Algorithm.h"

#include <vector>

namespace Revududu
{
class Mesh;

/// Combines meshes into one: their vertices in world coordinates (the output's matrix is the
/// identity), their faces re-indexed onto the joined vertex list, in input order. Face labels
/// and vertex colours are kept when every input has them. A single input gives a copy of it in
/// world coordinates; no input (or only null ones) gives no output and status Error.
///
/// The inputs are referred to, not owned, and stay unchanged.
class CombineMeshesAlgorithm : public Algorithm
{
public:
    explicit CombineMeshesAlgorithm(std::vector<Mesh*> meshes);
    ~CombineMeshesAlgorithm() override;

    void compute() override;
    /// The combined mesh as the only item; empty before a successful compute() and after the
    /// output was taken.
    OwningDataList takeOutput() override;

private:
    std::vector<Mesh*> m_meshes;
    std::unique_ptr<Mesh> m_output;
};
}    // namespace Revududu
