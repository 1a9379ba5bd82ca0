// Opening a compressed NIfTI file against inflating the same file with zlib alone, in the same
// process, the two alternating iteration by iteration on one thread (CPU time). "vs_zlib" is the
// median over the iterations of the open's time over zlib inflating the file into new memory of
// the size it inflates to, as the open puts the voxels into its new image (1.0: the open costs
// what inflating the file costs); "vs_inflate_only" sets it against zlib inflating the file into
// one piece of memory used again and again, the inflation without the memory it fills.
#include "bench/imagemath/BenchTiming.h"
#include "platform/algo/NiftiIoAlgorithm.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Revududu;

namespace
{
enum Content
{
    /// A segmentation: seven labels in nested ellipses that change from slice to slice, zero
    /// around them; zlib compresses it by about a hundred.
    LabelMap,
    /// A CT: 16-bit values of a body and its organs with noise in every voxel; zlib compresses
    /// it by about two.
    Ct,
};

/// An image set of 512 × 512 × `slices` voxels of the content.
std::unique_ptr<SharedImageSet> imageOf(Content content, int slices)
{
    const Eigen::Vector3i size(512, 512, slices);
    std::shared_ptr<MemImage> image;
    std::uint32_t noise = 1;
    const auto inEllipse = [](int x, int y, double cx, double cy, double rx, double ry) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    };
    if (content == LabelMap)
    {
        auto labels = std::make_shared<TypedImage<unsigned char>>(ImageDescriptor(PixelType::UnsignedByte, size));
        for (int z = 0; z < slices; ++z)
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x)
                {
                    unsigned char label = 0;
                    for (int organ = 1; organ <= 7; ++organ)
                        if (inEllipse(x, y, 256 + 20 * organ * std::sin(z * 0.01 * organ), 256,
                                      200.0 / organ + 10 * std::cos(z * 0.02), 150.0 / organ + 5))
                            label = static_cast<unsigned char>(organ);
                    labels->pointer()[(std::size_t(z) * 512 + std::size_t(y)) * 512 + std::size_t(x)] = label;
                }
        image = labels;
    }
    else
    {
        auto ct = std::make_shared<TypedImage<short>>(ImageDescriptor(PixelType::Short, size));
        for (int z = 0; z < slices; ++z)
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x)
                {
                    noise = noise * 1664525u + 1013904223u;
                    short value = -1000;
                    if (inEllipse(x, y, 256, 256, 220, 160))
                        value = inEllipse(x, y, 200 + z % 50, 230, 60, 40) ? 60 : 20;
                    ct->pointer()[(std::size_t(z) * 512 + std::size_t(y)) * 512 + std::size_t(x)] =
                        short(value + int(noise >> 27) - 16);
                }
        image = ct;
    }
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::make_shared<SharedImage>(image, Eigen::Matrix4d::Identity()));
    return set;
}

/// The compressed NIfTI file of the content in `mebibytes` of voxels, written by the host's
/// writer once per size and content.
struct CompressedFile
{
    Filesystem::TemporaryDirectory folder;
    std::string path;
    /// What the file inflates to: header and voxels.
    std::size_t inflatedBytes = 0;
};

const CompressedFile& compressedFile(Content content, int mebibytes)
{
    static std::map<std::pair<Content, int>, CompressedFile> files;
    CompressedFile& file = files[{content, mebibytes}];
    if (file.path.empty())
    {
        const int bytesPerVoxel = content == LabelMap ? 1 : 2;
        std::unique_ptr<SharedImageSet> set = imageOf(content, mebibytes * 4 / bytesPerVoxel);
        file.path = (file.folder.path() / "image.nii.gz").string();
        NiftiIoAlgorithm writer(set.get());
        writer.setLocation(file.path);
        writer.compute();
        file.inflatedBytes = 352 + (std::size_t(mebibytes) << 20);
    }
    return file;
}

/// zlib alone: the file's bytes inflated into `into` (its size, or fewer, used again and again
/// from its start), through an input buffer of the reader's size.
void inflateInto(const std::string& path, char* into, std::size_t size, std::size_t total)
{
    gzFile in = gzopen(path.c_str(), "rb");
    gzbuffer(in, 1u << 18);
    for (std::size_t done = 0; done < total;)
    {
        const int got = gzread(in, into + done % size, unsigned(std::min(total - done, size)));
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    gzclose(in);
    benchmark::DoNotOptimize(into);
}

void BM_OpenCompressedNifti(benchmark::State& state)
{
    const CompressedFile& file = compressedFile(Content(state.range(1)), int(state.range(2)));
    std::vector<char> piece(std::size_t(8) << 20);
    const auto intoNewMemory = [&file] {
        std::unique_ptr<char, decltype(&std::free)> memory(static_cast<char*>(std::malloc(file.inflatedBytes)),
                                                           &std::free);
        inflateInto(file.path, memory.get(), file.inflatedBytes, file.inflatedBytes);
    };
    const auto intoOnePiece = [&] { inflateInto(file.path, piece.data(), piece.size(), file.inflatedBytes); };
    Bench::measure(
        state,
        [&file] {
            NiftiIoAlgorithm reader;
            reader.setLocation(file.path);
            reader.compute();
            OwningDataList read = reader.takeOutput();
            if (reader.status() != Algorithm::Success || read.size() != 1)
                std::abort();
            benchmark::DoNotOptimize(read);
        },
        {{"vs_zlib", intoNewMemory}, {"vs_inflate_only", intoOnePiece}}, std::int64_t(file.inflatedBytes));
    state.counters["compression"] = double(file.inflatedBytes) / double(std::filesystem::file_size(file.path));
}

/// One thread; a label map and a CT of 16 MiB and, beyond the brief run, 256 MiB.
void compressedFiles(benchmark::internal::Benchmark* b)
{
    for (const int mebibytes : {16, 256})
        if (mebibytes == 16 || !Bench::smokeRun())
            for (const Content content : {LabelMap, Ct})
                b->Args({1, content, mebibytes});
    b->ArgNames({"threads", "ct", "MiB"})->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_OpenCompressedNifti)->Apply(compressedFiles);
}    // namespace
