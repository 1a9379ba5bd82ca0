// Exporting a collection as an archive and importing it again, against libzip alone writing
// and reading the same entries. The export streams its entries into the archive as it encodes
// them; the import extracts before it reads, so about twice the anchor's time is expected there.
#include "bench/io/BenchArchives.h"
#include "bench/io/BenchCollections.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/ZipArchive.h"
#include "platform/core/ZipStreamWriter.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace Revududu;
using Revududu::Bench::collectionOf;
using Revududu::Bench::exportTo;
using Revududu::Bench::importFrom;

namespace
{
std::string archiveIn(const Filesystem::TemporaryDirectory& folder)
{
    return (folder.path() / "collection.zip").string();
}

/// The entries of the collection's archive, in archive order, with their bytes: what an anchor
/// writes again. None when the export fails.
std::optional<std::vector<std::pair<std::string, ByteBuffer>>>
exportedEntries(const AnatomicalStructureCollection& collection, const Filesystem::TemporaryDirectory& folder)
{
    if (!exportTo(collection, archiveIn(folder)))
        return std::nullopt;
    const Compression::zip::ZipArchive archive(archiveIn(folder), Compression::zip::ZipArchive::OpenExisting);
    std::vector<std::pair<std::string, ByteBuffer>> entries;
    for (const std::string& name : archive.entryNames())
        entries.emplace_back(name, archive.extractSingle(name).value());
    return entries;
}

// Anchor: the export's entries written from memory with libzip alone, compressed the same way.
void BM_LibzipWritesTheSameEntries(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    const auto entries = exportedEntries(*collectionOf(int(state.range(0))), folder);
    if (!entries)
        return state.SkipWithError("the export failed");
    const std::string path = (folder.path() / "plain.zip").string();
    for (auto _ : state)
    {
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const auto& [name, bytes] : *entries)
        {
            zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
            const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
        }
        if (zip_close(archive) != 0)
            state.SkipWithError("libzip failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * std::filesystem::file_size(path)));
}

// Anchor: every entry read back into memory with libzip alone.
void BM_LibzipReadsTheSameEntries(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    const auto collection = collectionOf(int(state.range(0)));
    if (!exportTo(*collection, archiveIn(folder)))
        return state.SkipWithError("the export failed");
    for (auto _ : state)
    {
        int error = 0;
        zip_t* archive = zip_open(archiveIn(folder).c_str(), ZIP_RDONLY, &error);
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i)
        {
            zip_stat_t stat;
            zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
            ByteBuffer bytes(stat.size);
            zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
            benchmark::DoNotOptimize(bytes.data());
        }
        zip_close(archive);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * std::filesystem::file_size(archiveIn(folder))));
}

void BM_CollectionArchiveExport(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    const auto collection = collectionOf(int(state.range(0)));
    for (auto _ : state)
        if (!exportTo(*collection, archiveIn(folder)))
            state.SkipWithError("the export failed");
    state.SetBytesProcessed(std::int64_t(state.iterations() * std::filesystem::file_size(archiveIn(folder))));
}

void BM_CollectionArchiveImport(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    const auto collection = collectionOf(int(state.range(0)));
    if (!exportTo(*collection, archiveIn(folder)))
        return state.SkipWithError("the export failed");
    for (auto _ : state)
        if (!importFrom(archiveIn(folder)))
            state.SkipWithError("the import failed");
    state.SetBytesProcessed(std::int64_t(state.iterations() * std::filesystem::file_size(archiveIn(folder))));
}

// Many small entries: the work per entry (its metadata, headers, a Deflate stream of its own)
// rather than the bytes. With RIVIZED_BENCH_KEEP_ARCHIVE set, the archive is copied there, for
// bench/io/archive_export_against_zipfile.py to write the same entries with Python's zipfile.
void BM_CollectionArchiveExportSmallEntries(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    const auto collection = Bench::smallEntriesCollectionOf(int(state.range(0)));
    for (auto _ : state)
        if (!exportTo(*collection, archiveIn(folder)))
            state.SkipWithError("the export failed");
    const std::size_t written =
        Compression::zip::ZipArchive(archiveIn(folder), Compression::zip::ZipArchive::OpenExisting).entryNames().size();
    state.SetItemsProcessed(std::int64_t(state.iterations() * std::int64_t(written)));
    if (const char* keep = std::getenv("RIVIZED_BENCH_KEEP_ARCHIVE"))
        std::filesystem::copy_file(archiveIn(folder), keep, std::filesystem::copy_options::overwrite_existing);
}

// Anchor: the same entries written from memory by the archive writer alone.
void BM_ZipStreamWriterWritesTheSameEntries(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    const auto entries = exportedEntries(*Bench::smallEntriesCollectionOf(int(state.range(0))), folder);
    if (!entries)
        return state.SkipWithError("the export failed");
    const std::string path = (folder.path() / "plain.zip").string();
    for (auto _ : state)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        Compression::zip::ZipStreamWriter archive(out);
        for (const auto& [name, bytes] : *entries)
            if (!archive.beginEntry(name) ||
                !archive.entry().write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())))
                state.SkipWithError("the writer failed");
        if (!archive.finish() || !out.flush())
            state.SkipWithError("the writer failed");
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * std::int64_t(entries->size())));
}

// The curves over the number of structures: an export and an import each cost the same time
// per structure, however many the collection holds.
void BM_CollectionArchiveExportOfStructures(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    const auto collection = Bench::smallMeshesCollectionOf(int(state.range(0)));
    Bench::timePerStructure(state, "the export failed", [&] { return exportTo(*collection, archiveIn(folder)); });
}

void BM_CollectionArchiveImportOfStructures(benchmark::State& state)
{
    Filesystem::TemporaryDirectory folder;
    if (!exportTo(*Bench::smallMeshesCollectionOf(int(state.range(0))), archiveIn(folder)))
        return state.SkipWithError("the export failed");
    Bench::timePerStructure(state, "the import failed", [&] { return importFrom(archiveIn(folder)); });
}

/// 2 structures in the brief run of the test suite; else 2000 and 22 000 (66 001 entries).
void smallEntryCounts(benchmark::internal::Benchmark* b)
{
    b->Arg(2);
    if (!Bench::smokeRun())
        b->Arg(2000)->Arg(22000);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LibzipWritesTheSameEntries)->Apply(Bench::elementCounts);
BENCHMARK(BM_CollectionArchiveExport)->Apply(Bench::elementCounts);
BENCHMARK(BM_LibzipReadsTheSameEntries)->Apply(Bench::elementCounts);
BENCHMARK(BM_CollectionArchiveImport)->Apply(Bench::elementCounts);
BENCHMARK(BM_ZipStreamWriterWritesTheSameEntries)->Apply(smallEntryCounts);
BENCHMARK(BM_CollectionArchiveExportSmallEntries)->Apply(smallEntryCounts);
BENCHMARK(BM_CollectionArchiveExportOfStructures)->Apply(Bench::structureCounts);
BENCHMARK(BM_CollectionArchiveImportOfStructures)->Apply(Bench::structureCounts);
}    // namespace
