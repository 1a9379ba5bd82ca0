/*
 * Turns JSON text into a property tree in two passes: an outline checks the whole text first, then
 * the same text is parsed as events that a builder turns straight into the tree. Both passes
 * answer to one ReadBudget, so the outline's memory is claimed before the tree is begun. The
 * shorter overloads supply a reading and a budget of their own, and the helpers turn names and
 * events back into text.
 */
#include "platform/core/JsonOutline.h"
#include "platform/core/JsonReader.h"
#include "platform/core/JsonString.h"
#include "platform/core/Log.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/PropertiesMemory.h"
#include "platform/core/PropertiesReadBudget.h"
#include "platform/core/PropertiesTreeBuilder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace Revududu::PropertiesIO
{
namespace detail
{
// A cut name ends in "..." inside the quotes. With 61 bytes whose last two form one character, the
// cut at 60 falls on a continuation byte and moves back to 59.
std::string quotedName(std::string_view name)
{
    constexpr std::size_t shown = 60;
    std::size_t cut = std::min(name.size(), shown);
    // Never in the middle of a UTF-8 sequence.
    while (cut < name.size() && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    std::string quoted = "\"";
    for (const char c : name.substr(0, cut))
    {
        // Unsigned, because where char is signed the bytes of UTF-8 sequences would compare below
        // 0x20 and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        quoted += byte < 0x20 || byte == 0x7F ? fmt::format("\\x{:02X}", byte) : std::string(1, c);
    }
    return quoted + (cut < name.size() ? "...\"" : "\"");
}

std::string pointerStep(std::string_view name)
{
    // Going through quotedName() gives a pointer the same cut and escapes; its result has both
    // quotes at least, so taking two off the size cannot wrap. The name "a/b~c" becomes "a~1b~0c".
    const std::string shown = quotedName(name);
    std::string step;
    for (char c : std::string_view(shown).substr(1, shown.size() - 2))
        step += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return step;
}

std::string Event::json() const
{
    switch (kind)
    {
        case Kind::Flag: return text == "1" ? "true" : "false";
        case Kind::Number: return literal.empty() ? text : literal;
        case Kind::Text:
        {
            std::string quoted;
            // The parser gives UTF-8 texts only.
            static_cast<void>(JsonString::append(quoted, text));
            return quoted;
        }
        case Kind::Null:
        case Kind::Object:
        case Kind::Array: break;
    }
    return "null";
}
}    // namespace detail

Utils::Expected<Properties, std::string> readJSON(std::string_view text, ReadBudget& budget, JsonReading& reading)
{
    using Json = nlohmann::json;
    // The outline checks the text whole, before the budget counts it.
    const std::size_t available = budget.bound() + ReadBudget::bytesPerTextByte * text.size() -
                                  std::min(budget.bound(), budget.taken());
    Utils::Expected<JsonOutline::Outline, std::string> outline =
        JsonOutline::outline(text, reading.schema != nullptr, available);
    // A reason in words refuses the text itself and leaves the budget uncharged. An empty one is
    // answered with the budget's refusal, once the text has been counted.
    if (!outline && !outline.error().empty())
        return outline.error();
    budget.addText(text.size());
    if (!outline)
        return budget.refusal();
    budget.heldBeside(outline.value().bytesWhileFound());
    // Held while the tree is built, with what the builder keeps per member given more than once.
    const std::size_t repeated = outline.value().repeatedCount();
    // Two arrays are allowed for besides the outline: 3 repeated members add 12 bytes of 32-bit
    // numbers and three optional sizes, each array sized by block().
    if (!budget.take(outline.value().bytes() + PropertiesMemory::block(repeated * sizeof(std::uint32_t)) +
                     PropertiesMemory::block(repeated * sizeof(std::optional<std::size_t>))))
        return budget.refusal();
    Properties tree;
    detail::TreeBuilder builder(tree, budget, outline.value(), reading);
    // The outline has already accepted the text as JSON, so a parse that stops here was stopped by
    // the builder, which holds the reason.
    if (!Json::sax_parse(text.begin(), text.end(), &builder))
        return builder.refusal();
    return tree;
}

Utils::Expected<Properties, std::string> readJSON(std::string_view text, ReadBudget& budget)
{
    JsonReading reading;
    Utils::Expected<Properties, std::string> tree = readJSON(text, budget, reading);
    // Only a read that succeeds logs what it passed over; a refused one returns its reason alone.
    if (tree)
        for (const std::string& line : passedOverWarnings(reading, "JSON text"))
            Log::log(Log::Warning, "Core.PropertiesIO", line);
    return tree;
}

Utils::Expected<Properties, std::string> readJSON(std::string_view text)
{
    ReadBudget budget;
    return readJSON(text, budget);
}
}    // namespace Revududu::PropertiesIO
