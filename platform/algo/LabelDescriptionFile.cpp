/*
 * Converts between a label table and its text form, one line per label. parse() walks the text
 * line by line, lets readLine() check and convert each label line, and gives up at the first
 * problem, so a caller gets a whole table or none. format() writes a fixed comment header and then
 * lines that readLine() accepts. The two directions mirror each other in the name of label 0 and
 * in the scaling of colours between 0-255 and 0-1.
 */
#include "platform/algo/LabelDescriptionFile.h"

#include "platform/core/String.h"
#include "platform/image/LabelDataComponent.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace Revududu
{
namespace
{
const char* const clearLabel = "Clear Label";

// Succeeds only when the number takes up the whole word: as an int, "12" is read, while "12x" and
// "1.5" leave characters over and fail. std::from_chars ignores the locale, accepts no leading "+"
// and reports a value out of T's range as an error.
template <class T>
bool readNumber(std::string_view word, T& value)
{
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

// Reads one label line into value and config; an error text when it is not one.
std::string readLine(std::string_view line, int& value, LabelDataComponent::LabelConfig& config)
{
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    // With a single quote on the line, find() and rfind() meet at the same position, so that
    // counts as no name. An empty name, "", is accepted.
    if (open == std::string_view::npos || close == open)
        return "no quoted label name";
    if (!String::trimmed(line.substr(close + 1)).empty())
        return "text after the label name";
    std::vector<std::string_view> fields;
    const std::string_view numbers = line.substr(0, open);
    for (std::size_t i = 0; i < numbers.size();)
    {
        const std::size_t start = numbers.find_first_not_of(" \t", i);
        if (start == std::string_view::npos)
            break;
        // The last word may have no blank after it; find_first_of() then gives npos, which min()
        // cuts to the end of the text.
        const std::size_t end = std::min(numbers.find_first_of(" \t", start), numbers.size());
        fields.push_back(numbers.substr(start, end - start));
        i = end;
    }
    if (fields.size() != 7)
        return fmt::format("{} numbers before the label name, 7 expected", fields.size());
    if (!readNumber(fields[0], value))
        return "the label value is not an int";
    for (int c = 0; c < 3; ++c)
    {
        int component = -1;
        // The range is checked on the integer, before scaling: 255 becomes 1.0 and 51 becomes 0.2,
        // while 256 is refused.
        if (!readNumber(fields[std::size_t(c + 1)], component) || component < 0 || component > 255)
            return "a colour component is not an integer in 0-255";
        config.color[c] = component / 255.0;
    }
    double alpha = -1.0;
    // Written as a negated range so that NaN, which from_chars can read from "nan", fails the
    // comparison and is refused too.
    if (!readNumber(fields[4], alpha) || !(alpha >= 0.0 && alpha <= 1.0))
        return "the opacity is not a number in [0, 1]";
    config.color[3] = alpha;
    bool* const flags[] = {&config.visible, &config.meshVisible};
    for (std::size_t f = 0; f < 2; ++f)
    {
        int flag = -1;
        if (!readNumber(fields[5 + f], flag) || (flag != 0 && flag != 1))
            return "a visibility flag is not 0 or 1";
        *flags[f] = flag == 1;
    }
    config.name = std::string(line.substr(open + 1, close - open - 1));
    // Both conditions count: a label of another value that is called "Clear Label" keeps its name.
    if (value == 0 && config.name == clearLabel)
        config.name = "Background";
    return {};
}
}    // namespace

std::optional<LabelDataComponent> LabelDescriptionFile::parse(std::string_view text, std::string& error)
{
    LabelDataComponent table;
    int lineNumber = 0;
    for (const std::string& rawLine : String::split(text, "\n"))
    {
        // Counted before comments are skipped, so that the number in an error message includes
        // them.
        ++lineNumber;
        const std::string_view line = String::trimmed(rawLine);
        if (line.empty() || line.front() == '#')
            continue;
        int value = 0;
        LabelDataComponent::LabelConfig config;
        std::string problem = readLine(line, value, config);
        // Tested before the entry is stored, since afterwards the value would be found in the
        // table every time.
        if (problem.empty() && table.labelConfigs().count(value))
            problem = fmt::format("label value {} given twice", value);
        if (!problem.empty())
        {
            error = fmt::format("Label description line {}: {}", lineNumber, problem);
            return std::nullopt;
        }
        table.setLabelConfig(value, std::move(config));
    }
    return table;
}

std::string LabelDescriptionFile::format(const LabelDataComponent& table)
{
    std::string text = "################################################\n"
                       "# ITK-SnAP Label Description File\n"
                       "# File format:\n"
                       "# IDX   -R-  -G-  -B-  -A--  VIS MSH  LABEL\n"
                       "# Fields:\n"
                       "#    IDX:   Zero-based index\n"
                       "#    -R-:   Red color component (0..255)\n"
                       "#    -G-:   Green color component (0..255)\n"
                       "#    -B-:   Blue color component (0..255)\n"
                       "#    -A-:   Label transparency (0.00 .. 1.00)\n"
                       "#    VIS:   Label visibility (0 or 1)\n"
                       "#    MSH:   Label mesh visibility (0 or 1)\n"
                       "#  LABEL:   Label description\n"
                       "################################################\n";
    // std::clamp passes NaN through, so values that are not finite become 0 first; this includes
    // positive infinity, which ends as 0 and not as 1.
    const auto unit = [](double c) { return std::clamp(std::isfinite(c) ? c : 0.0, 0.0, 1.0); };
    // Rounds to the nearest step, which undoes the division by 255 on reading: 128 is read as
    // about 0.50196 and written as 128 again. A colour of 0.5 gives 127.5 and is written as 128.
    const auto byte = [&unit](double c) { return int(std::lround(unit(c) * 255.0)); };
    for (const auto& [value, config] : table.labelConfigs())
    {
        const std::string name = value == 0 && config.name == "Background" ? clearLabel : config.name;
        const double alpha = unit(config.color[3]);
        // The name ends at the line's last quote, so quotes inside it survive; a line break
        // cannot.
        std::string quoted = name;
        // A line break would cut the label in two, and parse() would refuse the first half for its
        // single quote.
        std::replace(quoted.begin(), quoted.end(), '\n', ' ');
        // The opacity has a width but no precision, so fmt writes the shortest digits that read
        // back as the same double.
        text += fmt::format("{:5} {:5} {:4} {:4} {:>8} {:2} {:2}    \"{}\"\n", value, byte(config.color[0]),
                            byte(config.color[1]), byte(config.color[2]), alpha, int(config.visible), int(config.meshVisible), quoted);
    }
    return text;
}
}    // namespace Revududu
