#include "bench/platform/BenchElements.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/TemporaryDirectory.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace Revududu;

namespace
{
/// n pairs of a 100×100-vertex mesh and a 64³ float image, as a collection of n structures
/// holds them.
struct Elements
{
    explicit Elements(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            auto mesh = Bench::gridMesh("mesh" + std::to_string(i));
            auto set = Bench::rampImageSet();
            list.add(mesh.get());
            list.add(set.get());
            meshes.push_back(std::move(mesh));
            sets.push_back(std::move(set));
        }
    }
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<std::unique_ptr<SharedImageSet>> sets;
    DataList list;
};

std::string fileIn(const Filesystem::TemporaryDirectory& folder)
{
    return (folder.path() / "elements.brx").string();
}

// Anchor: the same number of bytes written with a plain file stream and read back into memory.
// The container file's figures read as a ratio to this one.
void BM_PlainFileStreams(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    Elements elements(int(state.range(0)));
    RevududuFile(fileIn(folder)).save(elements.list);
    const std::size_t size = std::filesystem::file_size(fileIn(folder));
    Bench::writeAndReadPlainFile(state, (folder.path() / "plain.bin").string(), size);
}

// Saving the elements and loading them again.
void BM_ContainerFileSaveAndLoad(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    Elements elements(int(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state)
    {
        RevududuFile(fileIn(folder)).save(elements.list);
        std::optional<OwningDataList> loaded = RevududuFile(fileIn(folder)).load();
        benchmark::DoNotOptimize(loaded);
        size = std::filesystem::file_size(fileIn(folder));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * size));
}

/// A field of /proc/self/status in bytes ("VmHWM", the peak of resident memory, "VmRSS").
double statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stod(line.substr(field.size() + 1)) * 1024.0;
    return -1.0;
}

/// What opening the file adds to the peak of resident memory, in bytes: in a child process of
/// its own, which first gives the memory its parent freed back to the system (else the open
/// would reuse pages counted already) and sets its peak back to what it holds (clear_refs); -1
/// when the open fails.
double openPeakBytes(const std::string& path)
{
    int answer[2];
    if (pipe(answer) != 0)
        return -1.0;
    const pid_t child = fork();
    if (child == 0)
    {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = statusBytes("VmRSS");
        const bool loaded = RevududuFile(path).load().has_value();
        const double added = loaded ? statusBytes("VmHWM") - before : -1.0;
        _exit(write(answer[1], &added, sizeof added) == sizeof added ? 0 : 1);
    }
    close(answer[1]);
    double added = -1.0;
    if (child < 0 || read(answer[0], &added, sizeof added) != sizeof added)
        added = -1.0;
    close(answer[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return added;
}

/// Opens the file once per iteration, each in a process of its own, and reports its size and the
/// peak of resident memory the open added, in MB and as the ratio of the two.
void reportOpenPeak(benchmark::State& state, const std::string& path)
{
    const auto fileBytes = double(std::filesystem::file_size(path));
    double peak = 0.0;
    for (auto _ : state)
        peak = std::max(peak, openPeakBytes(path));
    state.counters["fileMB"] = fileBytes / 1e6;
    state.counters["peakMB"] = peak / 1e6;
    state.counters["peak/file"] = peak / fileBytes;
}

// Peak memory of an open against the file's size: a file of one image of range(0) MiB, whose
// bytes the open copies out of the file's pages.
void BM_ContainerFileOpenPeakOfAnImage(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    {
        auto image = std::make_shared<TypedImage<std::uint8_t>>(
            ImageDescriptor(PixelType::UnsignedByte, Eigen::Vector3i(1024, 1024, int(state.range(0)))));
        std::fill(image->pointer(), image->pointer() + image->size(), std::uint8_t(1));
        SharedImageSet set;
        set.add(std::make_shared<SharedImage>(image));
        RevududuFile(fileIn(folder)).save(DataList{&set});
    }
    reportOpenPeak(state, fileIn(folder));
}

// The same for a file whose own properties hold a list of range(0) million empty texts, four
// bytes each in the file, beside an image of a single voxel.
void BM_ContainerFileOpenPeakOfAList(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    {
        Properties::Value list;
        list.shape = Properties::Value::Shape::List;
        const auto count = std::size_t(state.range(0)) * 1000000;
        list.items.reserve(count, 0);
        for (std::size_t i = 0; i < count; ++i)
            list.items.push_back("");
        Properties properties;
        properties.setParamValue("list", std::move(list));
        SharedImageSet set;
        set.add(std::make_shared<SharedImage>(std::make_shared<TypedImage<std::uint8_t>>(
            ImageDescriptor(PixelType::UnsignedByte, Eigen::Vector3i(1, 1, 1)))));
        RevududuFile file(fileIn(folder));
        file.setFileProperties(std::move(properties));
        file.save(DataList{&set});
    }
    reportOpenPeak(state, fileIn(folder));
}

/// 16 MiB and 256 MiB images, 4 and 30 million texts; the small ones only in the brief run of the
/// test suite.
void openedSizes(benchmark::internal::Benchmark* b, int small, int large)
{
    b->Arg(small);
    if (!Bench::smokeRun())
        b->Arg(large);
    b->Iterations(3)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PlainFileStreams)->Apply(Bench::elementCounts);
BENCHMARK(BM_ContainerFileSaveAndLoad)->Apply(Bench::elementCounts);
BENCHMARK(BM_ContainerFileOpenPeakOfAnImage)->Apply([](auto* b) { openedSizes(b, 16, 256); });
BENCHMARK(BM_ContainerFileOpenPeakOfAList)->Apply([](auto* b) { openedSizes(b, 4, 30); });
}    // namespace
