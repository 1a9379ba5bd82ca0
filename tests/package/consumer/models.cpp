// A library outside this project that keeps its machine-learning models in the plug-in's model
// factory: it writes its model file, registers the set, has the factory create the model and
// finds two landmarks in an image with it.

#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "platform/ml/ImageElement.h"
#include "platform/ml/KeypointSet.h"
#include "processing/ModelFactory.h"

#include <Eigen/Geometry>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
// Edge length in voxels of the cubic image; peakOf also uses it to turn an index back into
// coordinates.
constexpr int size = 32;

/// The voxel where channel k of the heat-map image peaks.
Eigen::Vector3d peakOf(const Revududu::TypedImage<float>& heatmaps, int channels, int k)
{
    // Channels are interleaved, so channel k of voxel v is at v * channels + k. On equal values
    // the first voxel stays.
    std::size_t best = 0;
    for (std::size_t v = 0; v < heatmaps.size() / std::size_t(channels); ++v)
        if (heatmaps.pointer()[v * channels + k] > heatmaps.pointer()[best * channels + k])
            best = v;
    // The index runs fastest along x, then y, then z. Index 9797 gives x = 9797 % 32 = 5, y = 306
    // % 32 = 18 and z = 9797 / 1024 = 9.
    return {double(best % size), double(best / size % size), double(best / (size * size))};
}
}    // namespace

int main()
{
    std::string folder = (std::filesystem::temp_directory_path() / "rivized-consumer-XXXXXX").string();
    // Replaces the trailing X characters in the string itself, so the file path can be put
    // together only afterwards.
    if (!mkdtemp(folder.data()))
        return 1;
    const std::string path = folder + "/landmarks.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the factory needs it.
    std::ofstream(path) << R"({"format": "RivizedStandInModel", "version": 1, "engine": "StandIn", "kind": "keypointHeatmap", "sigma": 1.5})";

    RivizedPlugin::ModelFactory factory;
    RivizedPlugin::ModelFactory::ModelSet set("consumer landmarks", "2.0", {});
    set.addModelInfo("two landmarks", {"heatmap"}, {{"StandIn", path}});
    factory.registerModelSet(set, true);
    const std::unique_ptr<Revududu::ML::MachineLearningModel> model =
        factory.createModel(factory.selectedSetName(), factory.selectedSetVersion(), "two landmarks", "StandIn", true);
    // Removed before the result is checked, so a failed creation leaves no folder behind. The
    // prediction below has to work without the file.
    std::filesystem::remove_all(folder);
    if (!model)
        return 1;

    Revududu::ImageDescriptor descriptor(Revududu::PixelType::Float, Eigen::Vector3i::Constant(size), 1);
    descriptor.setSpacing(Eigen::Vector3d(1.0, 1.5, 0.75), true);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    toWorld.block<3, 1>(0, 3) = Eigen::Vector3d(-10, 3, 25);
    auto images = std::make_shared<Revududu::SharedImageSet>();
    // The image takes the inverse of the matrix to world, hence the inversion here.
    images->add(std::make_shared<Revududu::SharedImage>(std::make_shared<Revududu::TypedImage<float>>(descriptor),
                                                        Eigen::Matrix4d(toWorld.inverse())));
    // Taken from the image itself, so it includes the spacing as well as the pose.
    const Eigen::Matrix4d pixelToWorld = images->get(0)->descriptorWorld().pixelToWorldMatrix();
    // Positions between voxel centres. The nearest voxels are (5, 18, 9) and (27, 3, 23), at most
    // 0.4 away along an axis and so within the 0.5 allowed below.
    const Eigen::Vector3d voxels[] = {{5.2, 17.7, 9.4}, {26.6, 3.1, 22.8}};
    Revududu::ML::KeypointSet::Keypoints keypoints;
    for (const Eigen::Vector3d& voxel : voxels)
        keypoints.push_back({(pixelToWorld * voxel.homogeneous()).head<3>()});

    Revududu::ML::DataItem input;
    input.set("Input", std::make_shared<Revududu::ML::ImageElement>(images));
    input.set("keypoints", std::make_shared<Revududu::ML::KeypointSet>(std::vector<Revududu::ML::KeypointSet::Keypoints>{keypoints}));
    const Revududu::ML::DataItem output = model->predict(input);
    const auto* prediction = dynamic_cast<const Revududu::ML::ImageElement*>(output.get("Prediction"));
    // A missing element also ends here, since a dynamic_cast of a null pointer gives null.
    if (!prediction || !prediction->sis() || prediction->sis()->size() != 1)
        return 1;
    const auto* heatmaps = dynamic_cast<const Revududu::TypedImage<float>*>(prediction->sis()->get(0)->mem());
    if (!heatmaps || heatmaps->descriptor().channels != 2)
        return 1;
    for (int k = 0; k < 2; ++k)
    {
        const Eigen::Vector3d peak = peakOf(*heatmaps, 2, k);
        std::printf("landmark %d peaks at voxel (%g, %g, %g)\n", k, peak.x(), peak.y(), peak.z());
        if ((peak - voxels[k]).cwiseAbs().maxCoeff() > 0.5)
            return 1;
    }
    return 0;
}
