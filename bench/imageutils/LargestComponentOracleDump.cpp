// Keeps the largest component of a mask given as a file, through the plug-in's one-call
// utility (labelling and masking product), so that a script can hold it against scipy:
//
//   largest mask.u8 W H D sx sy sz kept.u8   (6-connected, foreground above 0.5; prints seconds)
//
// The arguments are those of algorithms_oracle_dump's mode of the same name, so
// bench/algorithms/largest_component_against_scipy.py drives either tool. Raw files are x fastest.
#include "imageutils/LargestConnectedComponent.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

using namespace Revududu;

int main(int argc, char** argv)
{
    if (argc != 10 || std::string(argv[1]) != "largest")
    {
        std::cerr << "usage: " << argv[0] << " largest mask.u8 W H D sx sy sz kept.u8\n";
        return 2;
    }
    ImageDescriptor d(PixelType::UnsignedByte, Eigen::Vector3i(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])), 1);
    d.setSpacing({std::atof(argv[6]), std::atof(argv[7]), std::atof(argv[8])}, true);
    auto mem = std::make_shared<TypedImage<unsigned char>>(d);
    const auto bytes = std::streamsize(mem->size());
    std::ifstream in(argv[2], std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(mem->pointer()), bytes))
    {
        std::cerr << "cannot read " << bytes << " bytes from " << argv[2] << "\n";
        return 2;
    }
    SharedImage image(mem);
    const auto start = std::chrono::steady_clock::now();
    const bool masked = RivizedPluginUtils::setZeroOutsideOfLargestConnectedComponent(image, 0.5);
    std::cout << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << "\n";
    if (!masked)
        return 1;
    std::ofstream(argv[9], std::ios::binary).write(reinterpret_cast<const char*>(mem->pointer()), bytes);
    return 0;
}
