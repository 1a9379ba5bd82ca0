/*
 * Helpers for tests that check NIfTI reading and writing against what nibabel sees in the same
 * file. A script run as a separate process prints nibabel's view as JSON, which becomes doubles to
 * compare with the real values computed from an image's stored elements. A fixture runs the
 * algorithm in both directions inside a temporary folder.
 */
#pragma once

#include "platform/algo/NiftiIoAlgorithm.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/image/SharedImageSet.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FileContent.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// Where nibabel's own test files lie (python3-nibabel): real scanner files.
inline std::string nibabelFile(const std::string& name)
{
    return "/usr/lib/python3/dist-packages/nibabel/tests/data/" + name;
}

/// What nibabel reads from a NIfTI file (see read_nifti.py).
inline nlohmann::json nibabelReads(const std::string& file)
{
    // Only the NIfTI file's path is shell quoted; the script's path is joined from string literals
    // at compile time.
    const ToolRun run =
        runTool(std::string(systemPython) + " " RIVIZED_TEST_SOURCE_DIR "/read_nifti.py " + shellQuoted(file));
    // A failed run is reported here without ending the test, and the caller then gets a null JSON
    // value.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.exitCode == 0 ? nlohmann::json::parse(run.output) : nlohmann::json();
}

/// The values of nibabelReads(), "nan" and "inf" read as what they name.
inline std::vector<double> nibabelValues(const nlohmann::json& seen)
{
    std::vector<double> values;
    for (const nlohmann::json& value : seen["values"])
        values.push_back(value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>());
    return values;
}

/// The value an element stands for: s / scale − shift.
inline double valueOf(const SharedImage& image, std::size_t i)
{
    const ImageDescriptor& d = image.descriptor();
    const void* data = image.mem()->data();
    double stored = 0;
    switch (d.pixelType)
    {
    case PixelType::Float: stored = static_cast<const float*>(data)[i]; break;
    case PixelType::Short: stored = static_cast<const short*>(data)[i]; break;
    case PixelType::UnsignedByte: stored = static_cast<const unsigned char*>(data)[i]; break;
    case PixelType::Double: stored = static_cast<const double*>(data)[i]; break;
    case PixelType::UnsignedInt: stored = static_cast<const unsigned*>(data)[i]; break;
    case PixelType::Int: stored = static_cast<const int*>(data)[i]; break;
    case PixelType::Byte: stored = static_cast<const char*>(data)[i]; break;
    default: ADD_FAILURE() << "unexpected pixel type";
    }
    // The scale is undone before the shift: a stored 10 with scale 2 and shift 3 gives 10 / 2 - 3
    // = 2.
    return stored / d.scale - d.shift;
}

/// Writes and reads image sets with NiftiIoAlgorithm in a folder of its own.
struct NiftiFiles : ::testing::Test
{
    std::string path(const std::string& name) const { return (folder.path() / name).string(); }

    bool write(SharedImageSet& set, const std::string& file)
    {
        NiftiIoAlgorithm writer(&set);
        writer.setLocation(file);
        writer.compute();
        return writer.status() == Algorithm::Success;
    }

    // Gives null when the algorithm fails or yields anything but exactly one image set. Like
    // write(), it uses the path as given and does not place a bare name in the folder.
    std::unique_ptr<SharedImageSet> read(const std::string& file)
    {
        NiftiIoAlgorithm reader;
        reader.setLocation(file);
        reader.compute();
        OwningDataList output = reader.takeOutput();
        auto sets = output.extractAll<SharedImageSet>();
        if (reader.status() != Algorithm::Success || sets.size() != 1)
            return nullptr;
        return std::move(sets[0]);
    }

    // Takes a bare name and places it in the folder itself, unlike write() and read(). The
    // temporary stream closes at the end of its statement, so the file is complete on return.
    void writeFile(const std::string& file, const std::string& content)
    {
        std::ofstream(path(file), std::ios::binary | std::ios::trunc) << content;
    }

    Filesystem::TemporaryDirectory folder;
};
}    // namespace Revududu::Testing
