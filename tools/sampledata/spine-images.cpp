// rivized-spine-images: writes the images of the synthetic spine pair (see rivized-spine-pair),
// the image pair of the refinement main job (see README).
//   rivized-spine-images <fixed-images.brx> <moving-images.brx> [spacing in mm, default 1.5]
#include "platform/algo/RevududuFile.h"
#include "platform/data/DataList.h"
#include "platform/image/SharedImageSet.h"
#include "tools/sampledata/SampleCollections.h"
#include "tools/sampledata/SpineImages.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const double spacing = argc == 4 ? std::atof(argv[3]) : 1.5;
    if ((argc != 3 && argc != 4) || !(spacing > 0.0))
    {
        std::fprintf(stderr, "usage: rivized-spine-images <fixed-images.brx> <moving-images.brx> [spacing in mm]\n");
        return 2;
    }
    using namespace Revududu;
    SampleData::registerCollectionFiles();
    const SampleData::SpineImagePair images = SampleData::spineImagePair(SampleData::syntheticSpinePair(), spacing);
    if (!RevududuFile(std::string(argv[1])).save(DataList{images.fixed.get()}) ||
        !RevududuFile(std::string(argv[2])).save(DataList{images.moving.get()}))
        return 1;
    return 0;
}
