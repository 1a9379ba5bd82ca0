// Model files of the machine-learning stand-in: whatever the bytes, creating a model either
// gives a heat-map model of positive finite sigma, gives none, or throws std::runtime_error;
// nothing else escapes and nothing crashes.
#include "platform/ml/KeypointHeatmapModel.h"
#include "platform/ml/MachineLearningModel.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("rivized-model-fuzz-" + std::to_string(getpid()) + ".json")).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    try
    {
        const std::unique_ptr<Revududu::ML::MachineLearningModel> model = Revududu::ML::MachineLearningModel::create(path, 1);
        if (model)
        {
            const auto& heatmap = dynamic_cast<const Revududu::ML::KeypointHeatmapModel&>(*model);
            if (!(heatmap.sigma() > 0.0) || !std::isfinite(heatmap.sigma()))
            {
                std::fprintf(stderr, "a model of sigma %g was made\n", heatmap.sigma());
                std::abort();
            }
        }
    }
    catch (const std::runtime_error&)
    {
    }
    std::remove(path.c_str());
    return 0;
}
