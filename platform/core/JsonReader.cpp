#include "platform/core/JsonReader.h"

#include <fmt/format.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace Revududu::JsonReader
{
namespace
{
using Json = nlohmann::json;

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

/// Checks a text as nlohmann's parser reads it, without building its value: it stops at the first
/// nesting level too many, and at the first value by which the value of the text would take more
/// memory than its bound, if it has one. Each value is counted at what nlohmann's value takes: its
/// place in an array (twice over, for the room an array grows by) or, with its name, in an object
/// (alike), the block that a text, an array or an object points to, and the characters of a text or
/// name too long to be kept in place, each block with what the allocator adds.
class CheckingCounter
{
public:
    CheckingCounter(std::size_t textBytes, std::size_t bound, int nesting = maximumNesting)
        : m_textBytes(textBytes)
        , m_bound(bound)
        , m_nesting(nesting)
    {
    }

    const std::string& refusal() const { return m_refusal; }

    bool null() { return value(0); }
    bool boolean(bool) { return value(0); }
    bool number_integer(Json::number_integer_t) { return value(0); }
    bool number_unsigned(Json::number_unsigned_t) { return value(0); }
    // A literal beyond the range of a double is refused by the lexer already, as a parse error.
    bool number_float(Json::number_float_t, const Json::string_t&) { return value(0); }
    bool string(Json::string_t& text) { return value(stringBlock + textBytesHeldApart(text.size())); }
    bool binary(Json::binary_t&) { return value(0); }
    bool start_object(std::size_t) { return enter(true); }
    bool key(Json::string_t& name) { return count(textBytesHeldApart(name.size())); }
    bool end_object() { return leave(); }
    bool start_array(std::size_t) { return enter(false); }
    bool end_array() { return leave(); }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        return refuse(oneLineReason(error.what()));
    }

private:
    static constexpr std::size_t containerBlock = sizeof(Json::array_t) + allocatorOverhead;
    static constexpr std::size_t stringBlock = sizeof(Json::string_t) + allocatorOverhead;

    bool value(std::size_t block)
    {
        std::size_t place = 0;
        if (!m_inObject.empty())
            place = 2 * (m_inObject.back() ? sizeof(Json::object_t::value_type) : sizeof(Json));
        return count(place + block);
    }
    bool enter(bool object)
    {
        if (!value(containerBlock))
            return false;
        if (m_inObject.size() >= std::size_t(m_nesting))
            return refuse(nestingRefusal(m_nesting));
        m_inObject.push_back(object);
        return true;
    }
    bool leave()
    {
        m_inObject.pop_back();
        return true;
    }
    bool count(std::size_t bytes)
    {
        m_bytes += bytes;
        if (m_bytes <= m_bound)
            return true;
        return refuse(beyondMemoryBound("its value", m_textBytes));
    }
    bool refuse(std::string reason)
    {
        m_refusal = std::move(reason);
        return false;
    }

    std::size_t m_textBytes;
    std::size_t m_bound;
    int m_nesting;
    std::size_t m_bytes = 0;
    /// Per array or object entered and not left, whether it is an object.
    std::vector<bool> m_inObject;
    std::string m_refusal;
};
}    // namespace

std::string parseRefusal(std::string_view what)
{
    return oneLineReason(what);
}

std::string nestingRefusal(int nesting)
{
    return "arrays and objects nest deeper than " + std::to_string(nesting) + " levels";
}

std::size_t textBytesHeldApart(std::size_t length)
{
    static const std::size_t keptInPlace = std::string().capacity();
    return length > keptInPlace ? length + 1 + allocatorOverhead : 0;
}

std::string beyondMemoryBound(std::string_view what, std::size_t textBytes)
{
    return fmt::format("{} would take more than {} bytes of memory ({} for each of its {} bytes, and {} MiB)", what,
                       memoryBound(textBytes), maximumBytesPerTextByte, textBytes, memoryAllowance >> 20);
}

void release(Json& value) noexcept
{
    if (auto* items = value.get_ptr<Json::array_t*>())
        while (!items->empty())
        {
            release(items->back());
            items->pop_back();
        }
    else if (auto* members = value.get_ptr<Json::object_t*>())
        while (!members->empty())
        {
            const auto last = std::prev(members->end());
            release(last->second);
            members->erase(last);
        }
}

std::optional<std::string> checkValue(std::string_view text, int nesting)
{
    if (nesting < 1)
        return "there is no room for it below the arrays and objects around it";
    CheckingCounter counter(text.size(), SIZE_MAX, nesting);
    if (!Json::sax_parse(text.begin(), text.end(), &counter))
        return counter.refusal();
    return std::nullopt;
}

Utils::Expected<Document, std::string> parse(std::string_view text)
{
    CheckingCounter counter(text.size(), memoryBound(text.size()));
    if (!Json::sax_parse(text.begin(), text.end(), &counter))
        return counter.refusal();
    Json value;
    try
    {
        nlohmann::detail::json_sax_dom_parser<Json> builder(value, false);
        Json::sax_parse(text.begin(), text.end(), &builder);
    }
    catch (...)
    {
        release(value);
        throw;
    }
    return Document(std::move(value));
}
}    // namespace Revududu::JsonReader
