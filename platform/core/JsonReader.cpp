#include "platform/core/JsonReader.h"

#include <fmt/format.h>

namespace Revududu::JsonReader
{
namespace
{
using Json = nlohmann::ordered_json;

/// nlohmann's message without its tag ("[json.exception.parse_error.101] "), the token it quotes
/// ("last read: '...'", "number overflow parsing '...'") cut to its end, where the fault is, and
/// bytes beyond ASCII written as "\\xHH": a string of a million bytes, or one that is not UTF-8,
/// is not repeated in the log.
std::string oneLineReason(std::string_view what)
{
    if (const std::size_t tag = what.find("] "); what.starts_with('[') && tag != std::string_view::npos)
        what.remove_prefix(tag + 2);
    constexpr std::size_t shownToken = 40;
    std::string shortened(what);
    const std::size_t start = shortened.find('\'') + 1;
    const std::size_t end = shortened.rfind('\'');
    if (start != 0 && end != std::string::npos && end > start + shownToken)
        shortened.replace(start, end - start - shownToken, "...");
    std::string reason;
    for (const char c : shortened)
    {
        const auto byte = static_cast<unsigned char>(c);
        reason += byte < 0x80 ? std::string(1, c) : fmt::format("\\x{:02X}", byte);
    }
    return reason;
}

/// Builds the value as nlohmann's own parser does and stops at the first nesting level too many,
/// so that a hostile text costs no more than its own bytes.
class CheckedDomBuilder
{
public:
    explicit CheckedDomBuilder(Json& result)
        : m_builder(result, false)
    {
    }

    const std::string& refusal() const { return m_refusal; }

    bool null() { return m_builder.null(); }
    bool boolean(bool value) { return m_builder.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return m_builder.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return m_builder.number_unsigned(value); }
    // A literal beyond the range of a double is refused by the lexer already, as a parse error.
    bool number_float(Json::number_float_t value, const Json::string_t& text) { return m_builder.number_float(value, text); }
    bool string(Json::string_t& value) { return m_builder.string(value); }
    bool binary(Json::binary_t& value) { return m_builder.binary(value); }
    bool start_object(std::size_t size) { return enter() && m_builder.start_object(size); }
    bool key(Json::string_t& name) { return m_builder.key(name); }
    bool end_object()
    {
        --m_depth;
        return m_builder.end_object();
    }
    bool start_array(std::size_t size) { return enter() && m_builder.start_array(size); }
    bool end_array()
    {
        --m_depth;
        return m_builder.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        return refuse(oneLineReason(error.what()));
    }

private:
    bool enter()
    {
        if (++m_depth > maximumNesting)
            return refuse("arrays and objects nest deeper than " + std::to_string(maximumNesting) + " levels");
        return true;
    }
    bool refuse(std::string reason)
    {
        m_refusal = std::move(reason);
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_builder;
    int m_depth = 0;
    std::string m_refusal;
};
}    // namespace

Utils::Expected<Json, std::string> parse(std::string_view text)
{
    Json result;
    CheckedDomBuilder builder(result);
    if (!Json::sax_parse(text.begin(), text.end(), &builder))
        return builder.refusal();
    return result;
}
}    // namespace Revududu::JsonReader
