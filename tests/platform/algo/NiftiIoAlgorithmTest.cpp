/*
 * Sends image sets built in memory through NIfTI files and back, and checks that sets or files
 * unfit for the trip are refused with one logged message. One table of layouts feeds two tests:
 * the first reads the files with the host's own reader, the second with nibabel, so that a mistake
 * shared by writer and reader still shows. The refusal tests start a log capture just before the
 * call they check, so earlier messages do not count. The label map test runs in steps that build
 * on each other, rereading files written earlier after changing the table beside them.
 */
#include "platform/algo/NiftiIoAlgorithm.h"
#include "platform/image/LabelDataComponent.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/image/ImageDescriptorWorld.h"
#include "tests/platform/algo/NiftiTesting.h"
#include "tests/platform/algo/SampleData.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
using NiftiIoAlgorithmTest = NiftiFiles;

/// Every layout the writer takes: element types, frames in the 4th dimension, channels in the
/// 5th.
struct Layout
{
    const char* name;
    // A factory instead of a set, so each test builds a fresh one and cannot pass changes on to
    // the next.
    std::function<std::unique_ptr<SharedImageSet>()> make;
    // The shape nibabel is expected to report. Dimensions of 1 at the end are left out, but one in
    // the middle stays.
    std::vector<int> shape;
    const char* dtype;
};

std::vector<Layout> layouts()
{
    // Channels without frames still need a 4th dimension of 1, as they belong in the 5th: one
    // frame with three channels is {4, 3, 2, 1, 3}, while three frames with one channel are {4, 3,
    // 2, 3}.
    return {
        {"float", [] { return sampleImageSet<float>(PixelType::Float, 1, 1); }, {4, 3, 2}, "float32"},
        {"frames", [] { return sampleImageSet<short>(PixelType::Short, 3, 1); }, {4, 3, 2, 3}, "int16"},
        {"channels", [] { return sampleImageSet<unsigned char>(PixelType::UnsignedByte, 1, 3); }, {4, 3, 2, 1, 3},
         "uint8"},
        {"both", [] { return sampleImageSet<double>(PixelType::Double, 2, 2); }, {4, 3, 2, 2, 2}, "float64"},
        {"unsigned", [] { return sampleImageSet<unsigned int>(PixelType::UnsignedInt, 1, 1); }, {4, 3, 2}, "uint32"},
        {"signed byte", [] { return sampleImageSet<char>(PixelType::Byte, 1, 1, false, -20); }, {4, 3, 2}, "int8"},
    };
}

}    // namespace

TEST_F(NiftiIoAlgorithmTest, EveryLayoutReadsBackWithValuesMappingAndPlacement)
{
    for (const Layout& layout : layouts())
    {
        SCOPED_TRACE(layout.name);
        auto set = layout.make();
        const std::string file = path(std::string(layout.name) + ".nii");
        ASSERT_TRUE(write(*set, file));
        auto read = this->read(file);
        ASSERT_NE(read, nullptr);
        // The set takes its name from the file, less the extension, even where the name has a
        // space in it.
        EXPECT_EQ(read->name(), layout.name);
        expectSameImages(*read, *set, 1e-6);
        for (int f = 0; f < set->size(); ++f)
            for (std::size_t i = 0; i < set->get(f)->descriptor().numberOfElements(); ++i)
                ASSERT_NEAR(valueOf(*read->get(f), i), valueOf(*set->get(f), i), 1e-9);
    }
}

TEST_F(NiftiIoAlgorithmTest, NibabelReadsEveryWrittenFile)
{
    RIVIZED_REQUIRE_TOOL(std::string(systemPython) + " -c 'import nibabel'", "nibabel (python3-nibabel)");
    for (const Layout& layout : layouts())
    {
        SCOPED_TRACE(layout.name);
        auto set = layout.make();
        const std::string file = path(std::string(layout.name) + ".nii");
        ASSERT_TRUE(write(*set, file));
        const nlohmann::json seen = nibabelReads(file);
        EXPECT_EQ(seen["shape"].get<std::vector<int>>(), layout.shape);
        EXPECT_EQ(seen["dtype"].get<std::string>(), layout.dtype);
        // The writer stores the placement in both transforms; a code of 0 would tell readers to
        // ignore that one.
        EXPECT_EQ(seen["sformCode"].get<int>(), 1);
        EXPECT_EQ(seen["qformCode"].get<int>(), 1);
        // NIfTI's RAS is the host's LPS with x and y negated.
        const Eigen::Matrix4d expected = Eigen::Vector4d(-1, -1, 1, 1).asDiagonal() *
                                         ImageDescriptorWorld(set->get(0)->descriptor(), set->get(0)->matrixToWorld())
                                             .pixelToWorldMatrix();
        // Programs differ in which transform they prefer, so both must give the same placement.
        for (const char* affine : {"affine", "qformAffine"})
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(seen[affine][r][c].get<double>(), expected(r, c), 1e-4) << affine << r << c;
        const std::vector<double> values = nibabelValues(seen);
        const std::size_t perFrame = set->get(0)->descriptor().numberOfElements();
        ASSERT_EQ(values.size(), perFrame * std::size_t(set->size()));
        for (int f = 0; f < set->size(); ++f)
            for (std::size_t i = 0; i < perFrame; ++i)
                ASSERT_NEAR(values[std::size_t(f) * perFrame + i], valueOf(*set->get(f), i), 1e-5);
    }
}

TEST_F(NiftiIoAlgorithmTest, WhatNiftiCannotHoldIsRefused)
{
    auto distinct = sampleImageSet<float>(PixelType::Float, 2, 1, true);
    auto zeroScale = sampleImageSet<float>(PixelType::Float, 1, 1);
    // Changes the descriptor of the set's own memory in place. A scale of 0 would map every stored
    // value to the same number, and NIfTI takes a scl_slope of 0 to mean that no scaling applies,
    // so it cannot be written down either.
    const_cast<ImageDescriptor&>(zeroScale->get(0)->mem()->descriptor()).scale = 0;
    SharedImageSet empty;
    struct Case
    {
        const char* what;
        // Not owned: the sets above have to outlive the table.
        SharedImageSet* set;
        const char* reason;
    };
    const Case cases[] = {
        {"frames placed apart", distinct.get(), "image 1 differs from image 0"},
        {"scale 0", zeroScale.get(), "cannot be stored as scl_slope and scl_inter"},
        {"no image", &empty, "the image set holds no image"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedLogCapture log;
        EXPECT_FALSE(write(*c.set, path("refused.nii")));
        ASSERT_EQ(log.messages(4).size(), 1u);
        EXPECT_NE(log.messages(4)[0].text.find(c.reason), std::string::npos) << log.messages(4)[0].text;
        // The cases share one file name, so a file left behind by one refusal would also fail
        // those after it.
        EXPECT_FALSE(Filesystem::Path(path("refused.nii")).exists());
    }
}

TEST_F(NiftiIoAlgorithmTest, BrokenFilesAreRefused)
{
    auto set = sampleImageSet<float>(PixelType::Float, 1, 1);
    ASSERT_TRUE(write(*set, path("whole.nii")));
    std::ifstream in(path("whole.nii"), std::ios::binary);
    // Stream buffer iterators copy the bytes as they are, whitespace included.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The first 352 bytes are the 348-byte header and the 4 bytes that flag extensions, so that
    // file has a valid header and no voxels. The text is longer than a header, so it has to be
    // refused for its content and not for its length.
    const std::pair<const char*, std::string> broken[] = {
        {"empty.nii", ""},
        {"header-only.nii", bytes.substr(0, 352)},
        {"short.nii", bytes.substr(0, bytes.size() - 1)},
        {"text.nii", std::string(400, 'x')},
    };
    for (const auto& [name, content] : broken)
    {
        SCOPED_TRACE(name);
        std::ofstream(path(name), std::ios::binary) << content;
        ScopedLogCapture log;
        EXPECT_EQ(read(path(name)), nullptr);
        ASSERT_EQ(log.messages(4).size(), 1u);
        // The category shows that the NIfTI reader itself reported the file.
        EXPECT_EQ(log.messages(4)[0].category, "IO.NiftiIoAlgorithm");
    }
}

TEST_F(NiftiIoAlgorithmTest, LabelMapsCarryTheirIntentAndTableAlsoCompressed)
{
    auto set = sampleImageSet<unsigned char>(PixelType::UnsignedByte, 1, 1);
    set->setModality(Modality::Label);
    auto& table = set->components().getOrCreate<LabelDataComponent>();
    // The values leave a gap between 1 and 7, and one name contains a slash, so neither
    // consecutive values nor plain names can be taken for granted.
    for (const auto& [value, name] : std::map<int, std::string>{{0, "Background"}, {1, "L1"}, {7, "L1/Body"}})
    {
        // Starts from the defaults for this value, so only the name is set by hand.
        LabelDataComponent::LabelConfig config = LabelDataComponent::defaultLabelConfig(value);
        config.name = name;
        table.setLabelConfig(value, config);
    }
    for (const char* name : {"map.nii", "map.nii.gz"})
    {
        SCOPED_TRACE(name);
        // Both file names lead to the same table, map.labels.txt. Without removing it, the check
        // below would pass in the second round on the table from the first. Removing a file that
        // does not exist is no error.
        std::filesystem::remove(path("map.labels.txt"));
        ASSERT_TRUE(write(*set, path(name)));
        EXPECT_TRUE(Filesystem::Path(path("map.labels.txt")).exists());
        const auto read = this->read(path(name));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->modality(), Modality::Label);
        // For the compressed file both extensions have to go, not just ".gz".
        EXPECT_EQ(read->name(), "map");
        expectSameImages(*read, *set, 1e-6);
        ASSERT_NE(read->components().get<LabelDataComponent>(), nullptr);
        EXPECT_EQ(*read->components().get<LabelDataComponent>(), table);
        // An extra check where nibabel can be imported; the shell hides the error message where it
        // cannot.
        if (std::system((std::string(systemPython) + " -c 'import nibabel' 2>/dev/null").c_str()) == 0)
        {
            const nlohmann::json seen = nibabelReads(path(name));
            // 1002 is the NIfTI intent code for labels.
            EXPECT_EQ(seen["intent"].get<int>(), 1002);
            EXPECT_EQ(seen["dtype"].get<std::string>(), "uint8");
            EXPECT_EQ(seen["values"].size(), set->get(0)->descriptor().numberOfElements());
        }
    }

    // Without the intent code, a label table beside the file makes it a label map; a table that
    // cannot be read is reported and the map read without it.
    auto plain = sampleImageSet<unsigned char>(PixelType::UnsignedByte, 1, 1);
    ASSERT_TRUE(write(*plain, path("plain.nii.gz")));
    EXPECT_FALSE(Filesystem::Path(path("plain.labels.txt")).exists());
    EXPECT_NE(read(path("plain.nii.gz"))->modality(), Modality::Label);
    // A row holds the value, three colour components, opacity, two flags for showing the label and
    // its mesh, and the quoted name. Liver has the flags 0 and 1: label hidden, mesh shown.
    std::ofstream(path("plain.labels.txt")) << "0 0 0 0 0 0 0 \"Clear Label\"\n3 10 20 30 1 0 1 \"Liver\"\n";
    auto labelled = read(path("plain.nii.gz"));
    EXPECT_EQ(labelled->modality(), Modality::Label);
    ASSERT_NE(labelled->components().get<LabelDataComponent>(), nullptr);
    EXPECT_EQ(labelled->components().get<LabelDataComponent>()->labelConfigs().at(3).name, "Liver");
    // The table calls value 0 "Clear Label", and the host shows it under its own name for the
    // background.
    EXPECT_EQ(labelled->components().get<LabelDataComponent>()->labelConfigs().at(0).name, "Background");
    // Saved again, the table keeps which labels and meshes are hidden.
    ASSERT_TRUE(write(*labelled, path("again.nii.gz")));
    std::vector<std::vector<std::string>> rows;
    std::ifstream written(path("again.labels.txt"));
    for (std::string line; std::getline(written, line);)
        if (!line.starts_with("#"))
        {
            // Splits at whitespace without regard to quotes, so "Clear Label" becomes two words,
            // each with one quote mark.
            std::istringstream words(line);
            rows.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
        }
    ASSERT_EQ(rows.size(), 2u);
    // Skips the value, the colour and the opacity, which leaves the two flags and the name. The
    // background is written out as "Clear Label" again.
    EXPECT_EQ((std::vector<std::string>(rows[0].begin() + 5, rows[0].end())),
              (std::vector<std::string>{"0", "0", "\"Clear", "Label\""}));
    EXPECT_EQ((std::vector<std::string>(rows[1].begin() + 5, rows[1].end())),
              (std::vector<std::string>{"0", "1", "\"Liver\""}));
    // Replaces the table with a row that has 3 numbers where 7 are expected.
    std::ofstream(path("plain.labels.txt")) << "3 10 20 \"Liver\"\n";
    ScopedLogCapture log;
    auto unlabelled = read(path("plain.nii.gz"));
    ASSERT_NE(unlabelled, nullptr);
    // A table that cannot be read still makes the image a label map, but no label component is
    // attached.
    EXPECT_EQ(unlabelled->modality(), Modality::Label);
    EXPECT_EQ(unlabelled->components().get<LabelDataComponent>(), nullptr);
    ASSERT_EQ(log.messages(Log::Warning).size(), 1u);
    EXPECT_EQ(log.messages(Log::Warning)[0].text,
              "Label table " + path("plain.labels.txt") +
                  " not read: Label description line 1: 3 numbers before the label name, 7 expected");

    // A compressed file cut short is refused.
    std::ifstream in(path("map.nii.gz"), std::ios::binary);
    // Uses the compressed map written by the loop above, which is why that file has to stay in
    // place until here.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::ofstream(path("cut.nii.gz"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    ScopedLogCapture refused;
    EXPECT_EQ(read(path("cut.nii.gz")), nullptr);
    EXPECT_EQ(refused.messages(Log::Error).size(), 1u);
}
