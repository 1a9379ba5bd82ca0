#include "processing/SmoothMeshes.h"

#include "imageutils/SmoothMesh.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/algorithms/DistanceVolumeAlgorithm.h"
#include "platform/core/Log.h"
#include "platform/core/MemoryBudget.h"
#include "platform/core/Progress.h"
#include "platform/data/Mesh.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

namespace Revududu::AnatomicalStructureProcessing
{
namespace
{
// Per voxel, the distance volume, its copy as an image and the surface extraction's share.
constexpr double bytesPerGridVoxel = 12.0;

// Why the re-meshing grid of some mesh of the collection cannot be made at that resolution.
std::optional<std::string> oversizedGrid(AnatomicalStructureCollection& collection, double resolution)
{
    for (int i = 0; i < collection.numAnatomicalStructures(); ++i)
    {
        const AnatomicalStructure* structure = collection.anatomicalStructure(i);
        for (const auto& [key, entry] : structure->meshes())
        {
            if (!entry.value())
                continue;
            const Eigen::Vector3d voxels = DistanceVolumeAlgorithm::ownGridVoxels(*entry.value(), resolution);
            if (std::optional<std::string> refusal = MemoryBudget::gridRefusal(
                    fmt::format("\"resolution\" {} mm", resolution),
                    fmt::format("a re-meshing grid for mesh {} of structure {}", key, structure->identifier()), voxels,
                    bytesPerGridVoxel))
                return refusal;
        }
    }
    return std::nullopt;
}
}    // namespace

SmoothMeshes::SmoothMeshes(AnatomicalStructureCollection& collection)
    : m_collection(collection)
{
    smoothing.setBounds(0, 1000);
    resolution.setBounds(0.01, 100.0);
}

SmoothMeshes::~SmoothMeshes() = default;

bool SmoothMeshes::createCompatible(const DataList& data, Algorithm** out)
{
    auto* collection = data.size() == 1 ? dynamic_cast<AnatomicalStructureCollection*>(data[0]) : nullptr;
    if (!collection)
        return false;
    if (out)
        *out = new SmoothMeshes(*collection);
    return true;
}

void SmoothMeshes::compute()
{
    if (!parametersWithinRange(""))
        return;
    if (const std::optional<std::string> refusal = oversizedGrid(m_collection, resolution.value()))
    {
        Log::error("", *refusal);
        setStatus(Error);
        return;
    }
    // A slot of a replacement may add or remove structures and meshes: counts and keys are
    // looked up again rather than iterated.
    bool everyMeshSmoothed = true;
    bool cancelled = false;
    for (int i = 0; i < m_collection.numAnatomicalStructures() && !cancelled; ++i)
    {
        AnatomicalStructure* structure = m_collection.anatomicalStructure(i);
        auto& meshes = structure->meshes();
        Progress::Task task(progress(), int(meshes.size()), "Smoothing meshes...");
        std::vector<std::string> keys;
        for (const auto& [key, entry] : meshes)
            keys.push_back(key);
        for (const std::string& key : keys)
        {
            if ((cancelled = task.wasCanceled()))
                break;
            if (meshes.has(key))
            {
                auto& entry = meshes[key];
                // A fine grid takes seconds a mesh: its work reports within this task.
                std::unique_ptr<Mesh> smooth;
                if (entry.value())
                    smooth = RivizedPluginUtils::smoothMesh(*entry.value(), smoothing.value(), resolution.value(),
                                                            progress());
                if (smooth)
                    entry = std::move(smooth);
                else if ((cancelled = task.wasCanceled()))
                    break;
                else
                {
                    everyMeshSmoothed = false;
                    Log::logLazily(Log::Error, "", [&] {
                        return "Failed to smooth mesh " + key + " in structure " + structure->identifier();
                    });
                }
            }
            task.incrementStep();
        }
    }
    // The meshes that were smoothed stay smoothed; the run still failed at its task.
    setStatus(everyMeshSmoothed && !cancelled ? Success : Error);
}
}    // namespace Revududu::AnatomicalStructureProcessing
