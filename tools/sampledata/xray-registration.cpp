// rivized-xray-registration-sample: the test case of the 2D/3D registration. Writes two X-ray
// frames of the synthetic lumbar spine (L1–L5, asymmetric vertebrae; AP and lateral, source to
// detector 1000 mm, source to the spine's middle 700 mm, 192 × 192 pixels of 1.6 mm, about
// 1.1 mm at the spine; path lengths through the meshes over a smooth background), the spine
// they show (the truth) and a copy in which every vertebra is turned by up to 4° about each
// axis (about the centre of its mesh) and shifted by up to 4 mm along each, drawn from a fixed
// seed: the start to fit to the frames.
//   rivized-xray-registration-sample <xrays.brx> <perturbed.brx> <truth.brx>
#include "platform/algo/RevududuFile.h"
#include "platform/data/DataList.h"
#include "tools/sampledata/SampleCollections.h"
#include "tools/sampledata/SampleXRays.h"
#include "tools/sampledata/SyntheticSpine.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace Revududu;
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: rivized-xray-registration-sample <xrays.brx> <perturbed.brx> <truth.brx>\n");
        return 2;
    }
    SampleData::registerCollectionFiles();
    const std::unique_ptr<GenericASC> truth = std::move(SampleData::syntheticSpinePair().fixed);
    const std::unique_ptr<SharedImageSet> xrays = SampleData::xrayFramesOf(*truth, Eigen::Vector3d(0, 10, 76), 192, 1.6);
    xrays->setName("Spine X-rays");
    if (!RevududuFile(argv[1]).save(DataList{xrays.get()}) || !RevududuFile(argv[3]).save(DataList{truth.get()}))
        return 1;
    SampleData::perturbStructures(*truth, 4.0, 48);
    return RevududuFile(argv[2]).save(DataList{truth.get()}) ? 0 : 1;
}
