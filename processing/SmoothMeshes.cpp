#include "processing/SmoothMeshes.h"

#include "imageutils/SmoothMesh.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/core/Progress.h"
#include "platform/data/Mesh.h"

#include <string>
#include <vector>

namespace Revududu::AnatomicalStructureProcessing
{
SmoothMeshes::SmoothMeshes(AnatomicalStructureCollection& collection)
    : m_collection(collection)
{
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
    // A slot of a replacement may add or remove structures and meshes: counts and keys are
    // looked up again rather than iterated.
    bool everyMeshSmoothed = true;
    for (int i = 0; i < m_collection.numAnatomicalStructures(); ++i)
    {
        AnatomicalStructure* structure = m_collection.anatomicalStructure(i);
        auto& meshes = structure->meshes();
        Progress::Task task(progress(), int(meshes.size()), "Smoothing meshes...");
        std::vector<std::string> keys;
        for (const auto& [key, entry] : meshes)
            keys.push_back(key);
        for (const std::string& key : keys)
        {
            if (meshes.has(key))
            {
                auto& entry = meshes[key];
                std::unique_ptr<Mesh> smooth =
                    entry.value() ? RivizedPluginUtils::smoothMesh(*entry.value(), smoothing.value(), resolution.value())
                                  : nullptr;
                if (smooth)
                    entry = std::move(smooth);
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
    setStatus(everyMeshSmoothed ? Success : Error);
}
}    // namespace Revududu::AnatomicalStructureProcessing
