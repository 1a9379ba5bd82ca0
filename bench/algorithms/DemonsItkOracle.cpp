// ITK's demons on a pair of raw images, so that demons_against_itk.py can hold the host's
// demons against them. Built by that script from itk_oracle/, outside the project's build.
//
//   DemonsItkOracle fixed.f32 moving.f32 W H D sx sy sz filter levels iterations field.f32
//
// filter: symmetric (SymmetricForcesDemonsRegistrationFilter), classic (DemonsRegistrationFilter)
// or diffeomorphic (DiffeomorphicDemonsRegistrationFilter, symmetric gradient). With more than
// one level, MultiResolutionPDEDeformableRegistration runs `iterations` on each level of its
// pyramid, coarse to fine. Both the update and the field are smoothed by a Gaussian of one voxel,
// as the host's demons do by default. Raw files are x fastest; the grid is centred on the origin
// (voxel i at spacing · (i − n/2 + 0.5)); the field is x, y, z per voxel in mm, such that
// moving(p + field(p)) matches fixed(p). Prints the seconds of the registration alone, then
// what ran.
#include <itkDemonsRegistrationFilter.h>
#include <itkDiffeomorphicDemonsRegistrationFilter.h>
#include <itkImage.h>
#include <itkMultiResolutionPDEDeformableRegistration.h>
#include <itkMultiThreaderBase.h>
#include <itkSymmetricForcesDemonsRegistrationFilter.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
using Image = itk::Image<float, 3>;
using Field = itk::Image<itk::Vector<float, 3>, 3>;
using Registration = itk::PDEDeformableRegistrationFilter<Image, Image, Field>;

Image::Pointer readImage(const char* path, const Image::SizeType& size, const Image::SpacingType& spacing)
{
    auto image = Image::New();
    image->SetRegions(size);
    image->SetSpacing(spacing);
    Image::PointType origin;
    for (unsigned a = 0; a < 3; ++a)
        origin[a] = spacing[a] * (0.5 - double(size[a]) / 2.0);
    image->SetOrigin(origin);
    image->Allocate();
    const std::size_t count = image->GetLargestPossibleRegion().GetNumberOfPixels();
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(image->GetBufferPointer()), std::streamsize(count * sizeof(float)));
    if (!in)
    {
        std::cerr << "cannot read " << count << " floats from " << path << "\n";
        std::exit(2);
    }
    return image;
}

Registration::Pointer makeFilter(const std::string& name)
{
    if (name == "symmetric")
        return itk::SymmetricForcesDemonsRegistrationFilter<Image, Image, Field>::New().GetPointer();
    if (name == "classic")
        return itk::DemonsRegistrationFilter<Image, Image, Field>::New().GetPointer();
    if (name == "diffeomorphic")
        return itk::DiffeomorphicDemonsRegistrationFilter<Image, Image, Field>::New().GetPointer();
    std::cerr << "unknown filter " << name << "\n";
    std::exit(2);
}
}    // namespace

int main(int argc, char** argv)
{
    if (argc != 13)
    {
        std::cerr << "usage: see the head of DemonsItkOracle.cpp\n";
        return 2;
    }
    Image::SizeType size;
    Image::SpacingType spacing;
    for (unsigned a = 0; a < 3; ++a)
    {
        size[a] = std::strtoul(argv[3 + a], nullptr, 10);
        spacing[a] = std::atof(argv[6 + a]);
    }
    const Image::Pointer fixed = readImage(argv[1], size, spacing);
    const Image::Pointer moving = readImage(argv[2], size, spacing);
    const std::string filterName = argv[9];
    const unsigned levels = unsigned(std::atoi(argv[10]));
    const unsigned iterations = unsigned(std::atoi(argv[11]));

    const Registration::Pointer filter = makeFilter(filterName);
    filter->SmoothDisplacementFieldOn();
    filter->SmoothUpdateFieldOn();
    filter->SetStandardDeviations(1.0);
    filter->SetUpdateFieldStandardDeviations(1.0);

    const auto start = std::chrono::steady_clock::now();
    Field::Pointer field;
    if (levels > 1)
    {
        auto pyramid = itk::MultiResolutionPDEDeformableRegistration<Image, Image, Field, float>::New();
        pyramid->SetFixedImage(fixed);
        pyramid->SetMovingImage(moving);
        pyramid->SetRegistrationFilter(filter);
        pyramid->SetNumberOfLevels(levels);
        std::vector<unsigned> perLevel(levels, iterations);
        pyramid->SetNumberOfIterations(perLevel.data());
        pyramid->Update();
        field = pyramid->GetOutput();
    }
    else
    {
        filter->SetFixedImage(fixed);
        filter->SetMovingImage(moving);
        filter->SetNumberOfIterations(iterations);
        filter->Update();
        field = filter->GetOutput();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const std::size_t count = field->GetLargestPossibleRegion().GetNumberOfPixels();
    std::ofstream(argv[12], std::ios::binary)
        .write(reinterpret_cast<const char*>(field->GetBufferPointer()), std::streamsize(count * sizeof(Field::PixelType)));
    std::cout << seconds << "\tITK " << ITK_VERSION_STRING << ", update and field smoothed by 1 voxel, "
              << itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads() << " threads\n";
    return 0;
}
