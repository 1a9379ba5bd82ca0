// NIfTI files from elsewhere: nibabel's real scanner files, and files whose header or data are
// at fault.
#include "platform/algo/RevududuFile.h"
#include "platform/core/Progress.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/image/ImageDescriptorWorld.h"
#include "tests/platform/algo/NiftiTesting.h"
#include "tests/platform/algo/SampleData.h"

#include <zlib.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
using NiftiIoAlgorithmFileTest = NiftiFiles;

/// The content as a gzip stream, as a ".nii.gz" file holds it.
std::string gzipped(const std::string& content)
{
    // Adding 16 to the 15 window bits makes zlib wrap the data in a gzip header and trailer
    // instead of its own zlib wrapper.
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // `deflateBound` has to come after `deflateInit2`, as the bound depends on the chosen
    // settings. With that much room, one `deflate` call with `Z_FINISH` takes the whole input, and
    // `total_out` then gives the length to trim to.
    std::string out(deflateBound(&stream, uLong(content.size())), '\0');
    // zlib declares its input pointer without const, though `deflate` does not write through it;
    // hence the cast.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = uInt(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string corpusFile(const std::string& name)
{
    // The macro has to be a string literal: it is joined to the path at compile time, before
    // `name` is appended.
    return RIVIZED_TEST_SOURCE_DIR "/../../fuzz/corpus/nifti_file/" + name;
}

// Overwrites bytes in place and does not grow the string, so offset + sizeof(T) must lie within
// it. Callers name T, since the type sets how many bytes change: a plain 0 passed as int at offset
// 40 would wipe dim[1] along with dim[0]. The bytes are in the machine's own order, so the header
// has to be too.
template <class T>
void patch(std::string& header, std::size_t offset, T value)
{
    std::memcpy(header.data() + offset, &value, sizeof(value));
}

/// Voxel index to RAS mm as the host places the image (NIfTI's RAS is its LPS with x and y negated).
Eigen::Matrix4d rasAffineOf(const SharedImage& image)
{
    // Multiplying from the left negates the x and y rows, translation included: an image whose
    // first voxel lies at LPS (10, 20, 30) gets (-10, -20, 30) as its last column.
    return Eigen::Vector4d(-1, -1, 1, 1).asDiagonal() *
           ImageDescriptorWorld(image.descriptor(), image.matrixToWorld()).pixelToWorldMatrix();
}

bool sameValue(double a, double b)
{
    // NaN compares unequal to itself, so two NaNs are matched explicitly. Infinities of the same
    // sign are equal under ==.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

void expectPlacedAsNibabelPlacesIt(const SharedImage& image, const nlohmann::json& seen)
{
    // The tolerance is absolute, in mm. A failure prints row and column side by side, so "03" is
    // the x translation.
    const Eigen::Matrix4d affine = rasAffineOf(image);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(affine(r, c), seen["affine"][r][c].get<double>(), 1e-4) << r << c;
}

/// The bytes of a file, inflated when it is gzip-compressed.
std::string inflatedContent(const std::string& file)
{
    // `gzread` hands over a file without a gzip header unchanged, so one loop serves both kinds.
    // It returns 0 at the end and -1 on an error; both end the loop, and a file that does not open
    // gives an empty string.
    gzFile in = gzopen(file.c_str(), "rb");
    std::string content;
    char piece[1 << 14];
    for (int got = 0; in && (got = gzread(in, piece, sizeof(piece))) > 0;)
        content.append(piece, std::size_t(got));
    if (in)
        gzclose(in);
    return content;
}

/// Has nibabel write a file of each kind (see write_nifti.py) at its path, in one run.
void nibabelWrites(const std::vector<std::pair<std::string, std::string>>& kindsAndFiles)
{
    // Builds "python write_nifti.py kind 'file' kind 'file'". Only the file is quoted, so a kind
    // must be a single plain word. One run for several files saves starting Python and importing
    // nibabel again for each.
    std::string command = std::string(systemPython) + " " RIVIZED_TEST_SOURCE_DIR "/write_nifti.py";
    for (const auto& [kind, file] : kindsAndFiles)
        command += " " + kind + " " + shellQuoted(file);
    const ToolRun run = runTool(command);
    // A failed run is recorded with the tool's output but does not end the calling test, which
    // goes on to its own reads.
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

/// What the process has read from files and holds in memory, as the kernel counts them.
struct ProcessCounts
{
    // Taken from rchar, which counts bytes returned by read calls even when they come from the
    // page cache, so the count does not depend on whether the file was cached.
    std::int64_t bytesRead = 0;
    // Pages that are allocated but not yet touched are not resident, so this grows when a buffer
    // is filled, not when it is reserved.
    std::int64_t residentBytes = 0;
};

// Linux only, through /proc. The counts cover the whole process, so a caller compares two
// snapshots and keeps other work out from between them.
ProcessCounts processCounts()
{
    ProcessCounts counts;
    std::ifstream io("/proc/self/io");
    for (std::string field; io >> field;)
        if (field == "rchar:")
            io >> counts.bytesRead;
    std::int64_t pages = 0;
    // The first number in statm is the total size and the second the resident size; reading twice
    // into the same variable keeps the second. Both are in pages, hence the multiplication.
    std::ifstream("/proc/self/statm") >> pages >> pages;
    counts.residentBytes = pages * sysconf(_SC_PAGESIZE);
    return counts;
}

/// The process's counts when the progress of the voxels first moves.
struct FirstVoxelStep : Progress
{
    // The snapshot is taken once: later steps find `seen` filled. Step 0 is passed over, because
    // the task may be announced before a voxel has been read.
    void taskChanged(const Task& task) override
    {
        if (!seen && task.description() == "Reading voxels" && task.currentStep() > 0)
            seen = processCounts();
    }
    std::optional<ProcessCounts> seen;
};

// nibabel's values form one flat list, frame after frame, with the channels counted among a
// frame's elements: in frames of 24 elements, element 5 of frame 1 is value 29. The size is
// asserted first so that the indexing stays in range. An ASSERT here leaves this helper only, and
// the calling test continues.
void expectValuesAsNibabelReadsThem(const SharedImageSet& set, const nlohmann::json& seen)
{
    const std::vector<double> values = nibabelValues(seen);
    const std::size_t perFrame = set.get(0)->descriptor().numberOfElements();
    ASSERT_EQ(values.size(), perFrame * std::size_t(set.size()));
    for (int f = 0; f < set.size(); ++f)
        for (std::size_t i = 0; i < perFrame; ++i)
            ASSERT_TRUE(sameValue(valueOf(*set.get(f), i), values[std::size_t(f) * perFrame + i]))
                << "frame " << f << " element " << i << ": " << valueOf(*set.get(f), i) << " read, nibabel reads "
                << values[std::size_t(f) * perFrame + i];
}
}    // namespace

TEST_F(NiftiIoAlgorithmFileTest, ScannerFilesReadAsNibabelReadsThem)
{
    RIVIZED_REQUIRE_TOOL(std::string(systemPython) + " -c 'import nibabel'", "nibabel (python3-nibabel)");
    // Big-endian, 4D, float with 153 voxels that are not numbers, extensions, an sform alone.
    for (const char* name : {"anatomical.nii", "functional.nii", "resampled_anat_moved.nii",
                             "reoriented_anat_moved.nii", "example4d.nii.gz", "standard.nii.gz"})
    {
        SCOPED_TRACE(name);
        const std::unique_ptr<SharedImageSet> set = read(nibabelFile(name));
        ASSERT_NE(set, nullptr);
        const nlohmann::json seen = nibabelReads(nibabelFile(name));
        expectValuesAsNibabelReadsThem(*set, seen);
        expectPlacedAsNibabelPlacesIt(*set->get(0), seen);
    }
    // The loop has already ended the test if this file cannot be read. Counting the NaNs guards
    // against the comparison above passing with fewer of them than the file is known to hold.
    const std::unique_ptr<SharedImageSet> withNans = read(nibabelFile("resampled_anat_moved.nii"));
    const float* voxels = static_cast<const float*>(withNans->get(0)->mem()->data());
    EXPECT_EQ(std::count_if(voxels, voxels + withNans->get(0)->descriptor().numberOfElements(),
                            [](float v) { return std::isnan(v); }),
              153);
}

TEST_F(NiftiIoAlgorithmFileTest, FloatsKeepEveryValueThroughNiftiContainerFileAndNiftiAgain)
{
    // Two frames, with values that are not finite put into both, so that neither the first frame
    // nor the later one is checked with ordinary numbers alone.
    auto set = sampleImageSet<float>(PixelType::Float, 2, 1);
    float* first = static_cast<float*>(set->get(0)->mem()->data());
    first[0] = std::numeric_limits<float>::quiet_NaN();
    first[5] = std::numeric_limits<float>::infinity();
    static_cast<float*>(set->get(1)->mem()->data())[7] = -std::numeric_limits<float>::infinity();
    ASSERT_TRUE(write(*set, path("first.nii")));
    // The variable is already in scope in its own initializer and hides the fixture's method, so
    // the call needs `this->`.
    std::unique_ptr<SharedImageSet> read = this->read(path("first.nii"));
    ASSERT_NE(read, nullptr);
    // The list takes a plain pointer; `read` keeps owning the set.
    ASSERT_TRUE(RevududuFile(path("kept.brx")).save(DataList{read.get()}));
    std::optional<OwningDataList> loaded = RevududuFile(path("kept.brx")).load();
    ASSERT_TRUE(loaded);
    // Points into `loaded`, which has to stay alive until the set has been written again.
    auto* fromContainer = dynamic_cast<SharedImageSet*>((*loaded)[0]);
    ASSERT_NE(fromContainer, nullptr);
    ASSERT_TRUE(write(*fromContainer, path("again.nii.gz")));
    std::unique_ptr<SharedImageSet> again = this->read(path("again.nii.gz"));
    ASSERT_NE(again, nullptr);
    // Compared with the set built at the start, not with the copy read in between, so a loss in
    // any of the three files shows.
    expectSameImages(*again, *set, 1e-6);
    // An extra check where nibabel is installed; the round trip itself is tested without it.
    if (toolAvailable(std::string(systemPython) + " -c 'import nibabel'"))
        expectValuesAsNibabelReadsThem(*set, nibabelReads(path("again.nii.gz")));
}

TEST_F(NiftiIoAlgorithmFileTest, FilesWhoseDataEndEarlyAreRefusedCompressedOrNot)
{
    const std::string whole = fileContent(nibabelFile("functional.nii"));
    const std::string compressed = gzipped(whole);
    std::string badTrailer = compressed;
    // A gzip stream ends in 8 bytes, 4 of CRC-32 and then 4 of length. The sixth byte from the end
    // belongs to the CRC, so the data inflate in full and the length agrees, but the checksum does
    // not. XOR with a non-zero value is certain to change the byte.
    badTrailer[badTrailer.size() - 6] ^= 0x55;
    const std::string shorter = "the file is shorter than its header announces";
    // The files fall short in different places: the plain data, the data inside an intact stream,
    // the stream itself, and headers that announce far more than follows. The last one has all its
    // data and a wrong checksum, so it expects another reason.
    const std::pair<std::string, std::string> cases[] = {
        {"cut.nii", whole.substr(0, whole.size() - 1)},
        // A whole gzip stream of a cut file: zlib reads it without complaint.
        {"cut-then-compressed.nii.gz", gzipped(whole.substr(0, whole.size() - 1))},
        {"compressed-then-cut.nii.gz", compressed.substr(0, compressed.size() * 2 / 3)},
        {"header-announcing-1GB.nii.gz", fileContent(corpusFile("announces_1gb_holds_nothing.nii.gz"))},
        {"header-announcing-12GB.nii.gz", fileContent(corpusFile("announces_12gb_header_only.nii.gz"))},
        {"bad-checksum.nii.gz", badTrailer},
    };
    for (const auto& [name, content] : cases)
    {
        SCOPED_TRACE(name);
        writeFile(name, content);
        // Made anew for each file, after writing it, so the count of one error below belongs to
        // this read alone.
        ScopedLogCapture log;
        EXPECT_EQ(read(path(name)), nullptr);
        ASSERT_EQ(log.messages(Log::Error).size(), 1u);
        const std::string reason = name == std::string("bad-checksum.nii.gz") ? "its compressed data are corrupt" : shorter;
        // `rfind` with position 0 can match only at the start, so this tests a prefix: the message
        // may go on with details after the reason.
        EXPECT_EQ(log.messages(Log::Error)[0].text.rfind("Cannot read " + path(name) + ": " + reason, 0), 0u)
            << log.messages(Log::Error)[0].text;
    }
}

// A large image reports its voxels from the first bytes it reads, and reads its file once: a
// compressed one is not inflated to be counted before it is inflated to be read, and no image is
// zero-filled to its whole size before the file fills it.
TEST_F(NiftiIoAlgorithmFileTest, ALargeImageIsReadInOnePassReportedFromItsFirstBytes)
{
    // 64 MiB of bytes, as much as reports its voxels, of which one byte in 16 varies, so that
    // their stream (compressed as fast as zlib compresses) is several times smaller.
    const std::string header = fileContent(corpusFile("announces_64mib_of_bytes_holds_nothing.nii"));
    const std::string voxels = [] {
        std::string varied(std::size_t(64) << 20, '\0');
        // Unsigned arithmetic wraps at 32 bits, and the fixed start gives the same bytes in every
        // run. The top byte is used because the low bits of such a generator repeat after short
        // periods. With a stride of 16, 4 Mi of the 64 Mi bytes are varied.
        std::uint32_t state = 1;
        for (std::size_t i = 0; i < varied.size(); i += 16)
            varied[i] = char((state = state * 1664525u + 1013904223u) >> 24);
        return varied;
    }();
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // its size is taken.
    std::ofstream(path("large.nii"), std::ios::binary) << header << voxels;
    gzFile compressed = gzopen(path("large.nii.gz").c_str(), "wb1");
    // The header goes in first, as in the plain file. `gzwrite` returns the number of uncompressed
    // bytes it took, 0 on an error.
    for (const std::string* part : {&header, &voxels})
        ASSERT_EQ(gzwrite(compressed, part->data(), unsigned(part->size())), int(part->size()));
    // Closing writes out what is still buffered and the gzip trailer, so a failure may show only
    // here.
    ASSERT_EQ(gzclose(compressed), Z_OK);

    for (const char* name : {"large.nii", "large.nii.gz"})
    {
        SCOPED_TRACE(name);
        const auto fileBytes = std::int64_t(std::filesystem::file_size(path(name)));
        const auto voxelBytes = std::int64_t(voxels.size());
        // A new one for each file, since it keeps the first snapshot it takes.
        FirstVoxelStep progress;
        NiftiIoAlgorithm reader;
        reader.setLocation(path(name));
        reader.setProgress(&progress);
        // Taken as late as possible, so that making the test data and setting up the reader stay
        // out of the differences below.
        const ProcessCounts before = processCounts();
        reader.compute();
        const ProcessCounts after = processCounts();
        ASSERT_EQ(reader.status(), Algorithm::Success);
        const auto read = reader.takeOutput().extractAll<SharedImageSet>();
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(std::memcmp(read[0]->get(0)->mem()->data(), voxels.data(), voxels.size()), 0);
        // One pass costs about the size of the file on disk, two passes twice that. The limit of
        // one and a half, about 96 MiB for the plain file, tells them apart and leaves room for
        // small reads elsewhere.
        EXPECT_LT(after.bytesRead - before.bytesRead, fileBytes * 3 / 2) << "of " << fileBytes;
        ASSERT_TRUE(progress.seen);
        // For the plain file the first report has to come within about 12.8 MiB. A reader that
        // went through the whole file before reporting would have read five times the limit.
        EXPECT_LT(progress.seen->bytesRead - before.bytesRead, fileBytes / 5) << "of " << fileBytes;
        // Measured against the voxels, not the file, as the buffer has the inflated size in both
        // rounds. Filling it with zeros beforehand would make all 64 MiB resident before the first
        // report.
        EXPECT_LT(progress.seen->residentBytes - before.residentBytes, voxelBytes / 5) << "of " << voxelBytes;
    }
}

TEST_F(NiftiIoAlgorithmFileTest, HeaderFaultsAreRefusedNamingTheField)
{
    const std::string valid = fileContent(corpusFile("uint8_3d.nii"));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using Fault = std::function<void(std::string&)>;
    struct Case
    {
        // The expected start of the message, right after the path and a colon.
        const char* reason;
        Fault fault;
    };
    // The file places its voxels by an sform: without it, by the voxel sizes.
    auto bySizes = [](Fault fault) {
        // The closure is called after `bySizes` has returned, so it holds its own copy of the
        // fault. The sform is switched off before the fault is applied, so the fault may still set
        // other codes.
        return [fault](std::string& h) {
            patch<short>(h, 254, 0);    // sform_code
            fault(h);
        };
    };
    // dim[n] is a short at 40 + 2n and pixdim[n] a float at 76 + 4n: dim[3] is at 46, pixdim[3] at
    // 88. Each case changes a valid header just enough to reach one check. The magic is replaced
    // with an explicit length of 4, because its closing zero byte would otherwise end the literal
    // early.
    const Case faults[] = {
        {"dim[0] is 0", [](std::string& h) { patch<short>(h, 40, 0); }},
        {"dim[2] is 0", [](std::string& h) { patch<short>(h, 44, 0); }},
        {"dim[3] is -4", [](std::string& h) { patch<short>(h, 46, -4); }},
        // Without an sform, the voxel sizes of the axes of several voxels place them.
        {"pixdim[1] is nan", bySizes([nan](std::string& h) { patch<float>(h, 80, nan); })},
        {"pixdim[2] is 0", bySizes([](std::string& h) { patch<float>(h, 84, 0.f); })},
        {"pixdim[3] is -1", bySizes([](std::string& h) { patch<float>(h, 88, -1.f); })},
        {"pixdim[1] is inf",
         bySizes([](std::string& h) { patch<float>(h, 80, std::numeric_limits<float>::infinity()); })},
        {"pixdim[2] is 0",
         bySizes([](std::string& h) {
             // With a qform the voxel sizes scale the rotation, so the same size of 0 is tried on
             // this way of placing voxels as well.
             patch<short>(h, 252, 1);    // qform_code
             patch<float>(h, 84, 0.f);
         })},
        {"dim[5] is 3: a colour image has the channels of each voxel side by side",
         [](std::string& h) {
             // Makes a 5-D image with one time step and three entries in dim[5], so the channels
             // would be given twice: within the RGB24 voxel and as a dimension.
             patch<short>(h, 70, 128);    // RGB24
             patch<short>(h, 40, 5);
             patch<short>(h, 48, 1);
             patch<short>(h, 50, 3);
         }},
        {"vox_offset is 100", [](std::string& h) { patch<float>(h, 108, 100.f); }},
        {"its datatype 1 is not read", [](std::string& h) { patch<short>(h, 70, 1); }},
        {"xyzt_units 5 names no unit of space", [](std::string& h) { h[123] = 5; }},
        {"it is the header of a NIfTI-1 pair", [](std::string& h) { h.replace(344, 4, std::string("ni1\0", 4)); }},
    };
    for (const Case& c : faults)
    {
        SCOPED_TRACE(c.reason);
        // A fresh copy for each case, so faults do not add up.
        std::string content = valid;
        c.fault(content);
        writeFile("fault.nii", content);
        ScopedLogCapture log;
        EXPECT_EQ(read(path("fault.nii")), nullptr);
        ASSERT_EQ(log.messages(Log::Error).size(), 1u);
        EXPECT_EQ(log.messages(Log::Error)[0].text.rfind("Cannot read " + path("fault.nii") + ": " + c.reason, 0), 0u)
            << log.messages(Log::Error)[0].text;
    }
    const std::pair<const char*, const char*> otherFormats[] = {
        {"example_nifti2.nii.gz", "it is a NIfTI-2 file (CIFTI files are NIfTI-2), and only NIfTI-1 is read"},
        {"row_major.dconn.nii", "it is a NIfTI-2 file (CIFTI files are NIfTI-2), and only NIfTI-1 is read"},
        {"analyze.hdr", "it is not a NIfTI-1 file (its magic is not \"n+1\"; an Analyze 7.5 file?)"},
    };
    for (const auto& [name, reason] : otherFormats)
    {
        SCOPED_TRACE(name);
        ScopedLogCapture log;
        EXPECT_EQ(read(nibabelFile(name)), nullptr);
        ASSERT_EQ(log.messages(Log::Error).size(), 1u);
        // The whole message is compared here, not just its start, so wording added after the
        // reason would fail.
        EXPECT_EQ(log.messages(Log::Error)[0].text, "Cannot read " + nibabelFile(name) + ": " + reason);
    }

    // Space in metres is read in mm.
    std::string metres = valid;
    // Replaces the whole byte, the unit of time with it. Sizes of 2, 3 and 4 are then metres, so
    // 2000, 3000 and 4000 mm are expected.
    metres[123] = 1;    // NIFTI_UNITS_METER
    writeFile("metres.nii", metres);
    const std::unique_ptr<SharedImageSet> set = read(path("metres.nii"));
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->get(0)->descriptor().spacing.isApprox(Eigen::Vector3d(2000, 3000, 4000)))
        << set->get(0)->descriptor().spacing.transpose();
}

TEST_F(NiftiIoAlgorithmFileTest, HeaderFieldsOfTheFileAreKeptWhenTheSetIsWrittenBack)
{
    RIVIZED_REQUIRE_TOOL(std::string(systemPython) + " -c 'import nibabel'", "nibabel (python3-nibabel)");
    for (const char* name : {"example4d.nii.gz", "anatomical.nii", "standard.nii.gz"})
    {
        SCOPED_TRACE(name);
        const std::unique_ptr<SharedImageSet> set = read(nibabelFile(name));
        ASSERT_NE(set, nullptr);
        // Through a container file too, as a user saves the image and writes it out later.
        ASSERT_TRUE(RevududuFile(path("kept.brx")).save(DataList{set.get()}));
        std::optional<OwningDataList> loaded = RevududuFile(path("kept.brx")).load();
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(write(*dynamic_cast<SharedImageSet*>((*loaded)[0]), path("rewritten.nii.gz")));
        const nlohmann::json original = nibabelReads(nibabelFile(name));
        const nlohmann::json rewritten = nibabelReads(path("rewritten.nii.gz"));
        for (const char* field : {"qformCode", "sformCode", "descrip", "dimInfo", "sliceEnd", "calMax"})
            EXPECT_EQ(rewritten[field], original[field]) << field;
        // The unit of time is kept; space is written in the mm the host reads it in.
        EXPECT_EQ(rewritten["xyztUnits"].get<int>(), (original["xyztUnits"].get<int>() & 0x38) | 2);
        EXPECT_EQ(rewritten["pixdim"][4], original["pixdim"][4]) << "the time step";
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(rewritten["affine"][r][c].get<double>(), original["affine"][r][c].get<double>(), 1e-4);
    }
}

TEST_F(NiftiIoAlgorithmFileTest, VoxelSizesAreCheckedOnlyWhereTheyPlaceVoxels)
{
    RIVIZED_REQUIRE_TOOL(std::string(systemPython) + " -c 'import nibabel'", "nibabel (python3-nibabel)");
    nibabelWrites({{"2d", path("2d.nii")}, {"one_slice", path("one-slice.nii")}});
    const std::string flat = fileContent(path("2d.nii"));
    const std::string slice = fileContent(path("one-slice.nii"));
    // Takes the content by value and returns the changed copy, so `slice` can serve two cases
    // unharmed.
    auto patched = [](std::string content, std::function<void(std::string&)> change) {
        change(content);
        return content;
    };
    struct Case
    {
        // Names the case in the trace of a failure.
        const char* label;
        std::string content;
        // Where nibabel places the voxels otherwise (it centres an image that has no transform).
        std::optional<Eigen::Vector3d> spacing;
    };
    const Case cases[] = {
        {"an sform alone, voxel sizes 0",
         patched(inflatedContent(nibabelFile("standard.nii.gz")),
                 [](std::string& h) {
                     // Zeroes the floats at 80, 84 and 88. The file was inflated first, because
                     // header offsets mean nothing in a compressed stream.
                     for (int axis = 1; axis <= 3; ++axis)
                         patch<float>(h, std::size_t(76 + 4 * axis), 0.f);
                 }),
         std::nullopt},
        {"2-D, a qform alone, pixdim[3] 0", patched(flat, [](std::string& h) { patch<float>(h, 88, 0.f); }),
         std::nullopt},
        {"one slice, a qform alone, pixdim[3] 0", patched(slice, [](std::string& h) { patch<float>(h, 88, 0.f); }),
         std::nullopt},
        {"one slice, no transform, pixdim[3] nan",
         patched(slice,
                 [](std::string& h) {
                     // Clearing qform_code leaves no transform, so the sizes alone place the
                     // voxels. The NaN belongs to an axis of a single voxel and is not refused; a
                     // spacing of 1 is expected in its place.
                     patch<short>(h, 252, 0);
                     patch<float>(h, 88, std::numeric_limits<float>::quiet_NaN());
                 }),
         Eigen::Vector3d(2, 3, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        writeFile("sizes.nii", c.content);
        const std::unique_ptr<SharedImageSet> set = read(path("sizes.nii"));
        // Not an ASSERT: a case that cannot be read is recorded, and the remaining cases still
        // run.
        EXPECT_NE(set, nullptr);
        if (!set)
            continue;
        // A case with a spacing of its own is checked against that alone and skips the comparison
        // with nibabel.
        if (c.spacing)
        {
            EXPECT_TRUE(set->get(0)->descriptor().spacing.isApprox(*c.spacing))
                << set->get(0)->descriptor().spacing.transpose();
            continue;
        }
        const nlohmann::json seen = nibabelReads(path("sizes.nii"));
        expectValuesAsNibabelReadsThem(*set, seen);
        expectPlacedAsNibabelPlacesIt(*set->get(0), seen);
    }
}

TEST_F(NiftiIoAlgorithmFileTest, ColourVoxelsAreReadAsOneChannelEach)
{
    RIVIZED_REQUIRE_TOOL(std::string(systemPython) + " -c 'import nibabel'", "nibabel (python3-nibabel)");
    struct Case
    {
        const char* kind;
        const char* file;
        int channels;
        int frames;
    };
    // The kinds differ in channels and frames, and both compressed and plain files occur among
    // them.
    const Case cases[] = {{"rgb", "rgb.nii.gz", 3, 1}, {"rgb_4d", "rgb-4d.nii", 3, 2}, {"rgba", "rgba.nii", 4, 1}};
    std::vector<std::pair<std::string, std::string>> files;
    for (const Case& c : cases)
        files.emplace_back(c.kind, path(c.file));
    // All files are written before the loop, in one run of the tool.
    nibabelWrites(files);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const std::unique_ptr<SharedImageSet> set = read(path(c.file));
        ASSERT_NE(set, nullptr);
        // Asserted, since the code below relies on the number of frames.
        ASSERT_EQ(set->size(), c.frames);
        EXPECT_EQ(set->get(0)->descriptor().pixelType, PixelType::UnsignedByte);
        EXPECT_EQ(set->get(0)->descriptor().channels, c.channels);
        const nlohmann::json seen = nibabelReads(path(c.file));
        expectValuesAsNibabelReadsThem(*set, seen);
        expectPlacedAsNibabelPlacesIt(*set->get(0), seen);
        // Only the image with several frames is written back, as it has both a 4th and a 5th
        // dimension to fill.
        if (c.frames == 1)
            continue;

        // Written back, the channels go into the 5th dimension as 8-bit values.
        ASSERT_TRUE(write(*set, path("again.nii")));
        const nlohmann::json again = nibabelReads(path("again.nii"));
        EXPECT_EQ(again["dtype"], "uint8");
        // Two frames of 3 x 2 x 2 voxels with three channels: 72 values, as many as were read from
        // the RGB file.
        EXPECT_EQ(again["shape"], nlohmann::json({3, 2, 2, c.frames, c.channels}));
        EXPECT_EQ(again["values"], seen["values"]);
    }
}
