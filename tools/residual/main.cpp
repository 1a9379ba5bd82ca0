// rivized-residual: the root-mean-square distance of collections to a fixed collection, as a
// check of a registration: before it (the moving collection) and after it (the result).
//   rivized-residual [--below <mm>] <fixed.brx> <collection.brx>...
// For every collection, structures are paired with the fixed structure of the same identifier.
// Keypoints are measured to the fixed keypoint of the same key, mesh vertices (in world
// coordinates) to the surface of the fixed mesh of the same key; what has no counterpart is
// not measured. Prints one line per collection: the RMS distance of its keypoints and of its
// vertices, and how many were measured. Exits 2 when a file cannot be read or nothing can be
// measured, 1 when --below is given and the last collection's RMS distances are not both below
// it, 0 otherwise.
#include "model/AnatomicalStructureCollection.h"
#include "platform/algo/RevududuFile.h"
#include "platform/algorithms/MeshSurfaceSearch.h"
#include "platform/data/Mesh.h"
#include "tools/sampledata/SampleCollections.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Revududu;

namespace
{
struct SquaredSum
{
    double sum = 0.0;
    std::size_t count = 0;

    void add(double distance)
    {
        sum += distance * distance;
        ++count;
    }
    double rms() const { return count ? std::sqrt(sum / double(count)) : std::nan(""); }
};

struct Residual
{
    SquaredSum keypoints;
    SquaredSum vertices;
};

std::unique_ptr<AnatomicalStructureCollection> readCollection(const std::string& path)
{
    std::optional<OwningDataList> loaded = RevududuFile(path).load();
    if (loaded)
        if (auto collections = loaded->extractAll<AnatomicalStructureCollection>(); !collections.empty())
            return std::move(collections.front());
    std::fprintf(stderr, "rivized-residual: cannot read a collection from %s\n", path.c_str());
    return nullptr;
}

Residual measure(const AnatomicalStructureCollection& fixed, const AnatomicalStructureCollection& other)
{
    Residual residual;
    for (const AnatomicalStructure* structure : other.anatomicalStructures())
    {
        const AnatomicalStructure* counterpart = fixed.anatomicalStructureByIdentifier(structure->identifier());
        if (!counterpart)
            continue;
        for (const auto& [key, keypoint] : structure->keypoints())
            if (keypoint.valid() && counterpart->keypoints().has(key) && counterpart->keypoints()[key].valid())
                residual.keypoints.add((keypoint.value() - counterpart->keypoints()[key].value()).norm());
        for (const auto& [key, mesh] : structure->meshes())
        {
            if (!mesh.value() || !counterpart->meshes().has(key) || !counterpart->meshes()[key].value())
                continue;
            const MeshSurfaceSearch surface(TriangleSurface::fromMesh(*counterpart->meshes()[key].value()));
            for (const Eigen::Vector3d& vertex : TriangleSurface::fromMesh(*mesh.value()).vertices)
                residual.vertices.add(surface.closest(vertex).distance);
        }
    }
    return residual;
}
}    // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    double below = std::nan("");
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--below") == 0 && i + 1 < argc)
            below = std::atof(argv[++i]);
        else
            paths.emplace_back(argv[i]);
    }
    if (paths.size() < 2)
    {
        std::fprintf(stderr, "usage: rivized-residual [--below <mm>] <fixed.brx> <collection.brx>...\n");
        return 2;
    }
    SampleData::registerCollectionFiles();
    const std::unique_ptr<AnatomicalStructureCollection> fixed = readCollection(paths.front());
    if (!fixed)
        return 2;
    std::printf("RMS distance to %s, in mm:\n", paths.front().c_str());
    Residual last;
    for (std::size_t i = 1; i < paths.size(); ++i)
    {
        const std::unique_ptr<AnatomicalStructureCollection> other = readCollection(paths[i]);
        if (!other)
            return 2;
        last = measure(*fixed, *other);
        if (!last.keypoints.count && !last.vertices.count)
        {
            std::fprintf(stderr, "rivized-residual: %s shares no keypoint and no mesh with %s\n", paths[i].c_str(),
                         paths.front().c_str());
            return 2;
        }
        std::printf("%s", fmt::format("  {:<40} keypoints {:8.3f} ({}), vertices {:8.3f} ({})\n", paths[i],
                                      last.keypoints.rms(), last.keypoints.count, last.vertices.rms(),
                                      last.vertices.count)
                              .c_str());
    }
    if (std::isnan(below))
        return 0;
    // A kind that was not measured does not fail the check.
    const auto within = [below](const SquaredSum& s) { return !s.count || s.rms() < below; };
    return within(last.keypoints) && within(last.vertices) ? 0 : 1;
}
