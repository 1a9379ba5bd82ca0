// rivized-sample-xrays: writes an X-ray image set of the sample spine into a container file:
// two perspective frames (AP and lateral, source to detector 1000 mm, source to the spine's
// centre 700 mm, 256 × 256 pixels of 0.6 mm) whose pixels are the path lengths (mm) through
// the spine's meshes, computed exactly on the CPU, over a smooth background. Their geometry is
// the set's XRayProjection component.
//   rivized-sample-xrays <file.brx>
#include "platform/algo/RevududuFile.h"
#include "platform/data/DataList.h"
#include "tools/sampledata/SampleCollections.h"
#include "tools/sampledata/SampleXRays.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace Revududu;
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: rivized-sample-xrays <file.brx>\n");
        return 2;
    }
    SampleData::registerCollectionFiles();
    std::unique_ptr<GenericASC> spine;
    for (auto& [name, collection] : SampleData::sampleCollections())
        if (name == "sample-spine.brx")
            spine = std::move(collection);
    if (!spine)
        return 1;
    const std::unique_ptr<SharedImageSet> xrays = SampleData::xrayFramesOf(*spine, Eigen::Vector3d(0, -10, 80), 256, 0.6);
    xrays->setName("Sample X-rays");
    return RevududuFile(argv[1]).save(DataList{xrays.get()}) ? 0 : 1;
}
