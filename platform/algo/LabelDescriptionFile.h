#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Revududu
{
class LabelDataComponent;

/// ITK-SNAP's label description text, the label table that travels beside a NIfTI label map as
/// "<stem>.labels.txt": one line per label,
///
///     IDX  R  G  B  A  VIS  MSH  "LABEL"
///
/// with the label value, the colour as integers 0–255, the opacity in [0, 1], whether the
/// label and its mesh are shown (0 or 1) and the name in double quotes (everything between the
/// first and the last quote of the line). Lines starting with "#" and empty lines are comments.
///
/// ITK-SNAP names value 0 "Clear Label"; our tables name it "Background". Reading turns a
/// "Clear Label" at 0 into "Background", writing does the opposite, so a table survives the
/// round trip and ITK-SNAP shows its own name. Colours are written rounded to the nearest of
/// the 256 steps, the opacity and the flags exactly, a line break in a name as a space.
class LabelDescriptionFile
{
public:
    /// The table read from the text, or none with `error` saying what is wrong and on which
    /// line (1-based): a line without the seven numbers and a quoted name, a value outside the
    /// int range, a colour component outside 0–255, an opacity outside [0, 1], a flag other
    /// than 0 or 1, or a value given twice.
    static std::optional<LabelDataComponent> parse(std::string_view text, std::string& error);

    /// The text of the table, a header comment first, labels in ascending value order.
    static std::string format(const LabelDataComponent& table);
};
}    // namespace Revududu
