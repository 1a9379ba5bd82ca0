// ITK-SNAP's label description text: read with its background name mapped, written so that it
// reads back as the same table, and refused with the line and the reason.
#include "platform/algo/LabelDescriptionFile.h"
#include "platform/image/LabelDataComponent.h"

#include <gtest/gtest.h>

#include <utility>

using namespace Revududu;

TEST(LabelDescriptionFileTest, ReadsNamesColoursAndTheClearLabelAsBackground)
{
    // The text mixes what the reader must tolerate: a comment, a blank line, a CRLF ending, tabs,
    // trailing spaces and quotes inside a name.
    const std::string text = "# ITK-SnAP Label Description File\n"
                             "\n"
                             "    0     0    0    0        0  0  0    \"Clear Label\"\r\n"
                             "    1   255  102    0        1  1  1    \"L1\"\n"
                             "\t12\t0\t0\t51\t0.25\t0\t1\t\"L1/Body \"x\"\"  \n";
    std::string error;
    const auto table = LabelDescriptionFile::parse(text, error);
    ASSERT_TRUE(table) << error;
    const auto& labels = table->labelConfigs();
    ASSERT_EQ(labels.size(), 3u);
    // Value 0 carries "Clear Label" in the file and "Background" in the table; writing turns it
    // back.
    EXPECT_EQ(labels.at(0).name, "Background");
    EXPECT_EQ(labels.at(0).color, Eigen::Vector4d::Zero());
    EXPECT_EQ(labels.at(1).name, "L1");
    // Colour components are divided by 255, so 102 gives 0.4. The fourth number is the opacity,
    // taken as it is.
    EXPECT_EQ(labels.at(1).color, Eigen::Vector4d(1.0, 0.4, 0.0, 1.0));
    // The name runs from the first quote to the last, so the inner quotes belong to it.
    EXPECT_EQ(labels.at(12).name, "L1/Body \"x\"");
    EXPECT_EQ(labels.at(12).color, Eigen::Vector4d(0.0, 0.0, 0.2, 0.25));
    EXPECT_EQ(std::pair(labels.at(0).visible, labels.at(0).meshVisible), std::pair(false, false));
    EXPECT_EQ(std::pair(labels.at(1).visible, labels.at(1).meshVisible), std::pair(true, true));
    // The flags 0 and 1 in the file are visibility first, mesh visibility second, and this label
    // has them different to catch a swap.
    EXPECT_EQ(std::pair(labels.at(12).visible, labels.at(12).meshVisible), std::pair(false, true));

    const std::string written = LabelDescriptionFile::format(*table);
    // The newlines around the text make it match a whole line, column widths included.
    EXPECT_NE(written.find("\n    0     0    0    0        0  0  0    \"Clear Label\"\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\n   12     0    0   51     0.25  0  1    \"L1/Body \"x\"\"\n"), std::string::npos) << written;
    const auto again = LabelDescriptionFile::parse(written, error);
    ASSERT_TRUE(again) << error;
    // Comparing whole tables also covers fields not checked one by one above.
    EXPECT_EQ(*again, *table);
}

TEST(LabelDescriptionFileTest, WritesEveryLabelOfTheDefaultPaletteBackUnchanged)
{
    LabelDataComponent table;
    // The values go beyond a byte (300) and below zero (-4), since a label value may be any int.
    for (int value : {0, 1, 2, 77, 255, 300, -4})
    {
        LabelDataComponent::LabelConfig config = LabelDataComponent::defaultLabelConfig(value);
        // Label 0 must be named "Background" here, the name that reading gives back for "Clear
        // Label".
        config.name = value == 0 ? "Background" : "Label " + std::to_string(value);
        table.setLabelConfig(value, config);
    }
    std::string error;
    const auto again = LabelDescriptionFile::parse(LabelDescriptionFile::format(table), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(*again, table);
}

TEST(LabelDescriptionFileTest, RefusesMalformedLinesWithTheirNumberAndReason)
{
    struct Case
    {
        const char* line;
        const char* error;
    };
    // Each line breaks one rule. 99999999999 has digits only but does not fit an int, and "nan"
    // must be refused although it parses as a floating-point number in many readers.
    const Case cases[] = {
        {"1 255 0 0 1 1 1 L1", "Label description line 2: no quoted label name"},
        {"1 255 0 0 1 1 \"L1\"", "Label description line 2: 6 numbers before the label name, 7 expected"},
        {"1 255 0 0 1 1 1 \"L1\" x", "Label description line 2: text after the label name"},
        {"one 255 0 0 1 1 1 \"L1\"", "Label description line 2: the label value is not an int"},
        {"99999999999 255 0 0 1 1 1 \"L1\"", "Label description line 2: the label value is not an int"},
        {"1 256 0 0 1 1 1 \"L1\"", "Label description line 2: a colour component is not an integer in 0-255"},
        {"1 255 0 0 1.5 1 1 \"L1\"", "Label description line 2: the opacity is not a number in [0, 1]"},
        {"1 255 0 0 nan 1 1 \"L1\"", "Label description line 2: the opacity is not a number in [0, 1]"},
        {"1 255 0 0 1 2 1 \"L1\"", "Label description line 2: a visibility flag is not 0 or 1"},
        {"0 1 1 1 1 1 1 \"again\"", "Label description line 2: label value 0 given twice"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(LabelDescriptionFile::parse("0 0 0 0 0 0 0 \"Clear Label\"\n" + std::string(c.line), error))
            << c.line;
        // The whole message is compared, so a change of wording in the parser must be made here
        // too.
        EXPECT_EQ(error, c.error);
    }
}
