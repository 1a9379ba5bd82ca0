#include "style/Selector.h"

#include "style/StyleText.h"

namespace RivizedPlugin
{
namespace
{
// Splits at the commas outside parentheses, so that annotation arguments stay together.
//
// The depth does not go below 0. Attribute values may hold unmatched ")", and canonical text
// sorts the annotations that follow them; were the depth allowed to go negative, an annotation
// comma could come out at depth 0 after sorting, and a selector's own text would no longer
// read back as that selector.
std::vector<std::string> splitAlternatives(const std::string& text)
{
    std::vector<std::string> pieces;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')')
            depth = depth > 0 ? depth - 1 : 0;
        else if (text[i] == ',' && depth == 0)
        {
            pieces.emplace_back(StyleText::trimmed(std::string_view(text).substr(start, i - start)));
            start = i + 1;
        }
    }
    pieces.emplace_back(StyleText::trimmed(std::string_view(text).substr(start)));
    return pieces;
}
}    // namespace

Selector::Selector(SelectorElem alternative)
    : Selector(std::vector<SelectorElem>{std::move(alternative)})
{
}

Selector::Selector(std::vector<SelectorElem> alternatives)
    : m_alternatives(std::move(alternatives))
    , m_text(computeStr())
{
}

std::optional<Selector> Selector::parse(const std::string& text)
{
    Selector selector;
    if (!selector.configureFromString(text))
        return std::nullopt;
    return selector;
}

bool Selector::configureFromString(const std::optional<std::string>& text)
{
    if (!text)
        return false;
    if (*text == m_text)
        return true;
    std::vector<SelectorElem> alternatives;
    for (const std::string& piece : splitAlternatives(*text))
    {
        std::optional<SelectorElem> alternative = SelectorElem::parse(piece);
        if (!alternative)
        {
            m_invalidInput = piece;
            return false;
        }
        alternatives.push_back(std::move(*alternative));
    }
    m_invalidInput.reset();
    m_alternatives = std::move(alternatives);
    m_text = computeStr();
    return true;
}

std::string Selector::computeStr() const
{
    std::string text;
    for (std::size_t i = 0; i < m_alternatives.size(); ++i)
        text += (i ? "," : "") + m_alternatives[i].str();
    return text;
}

Selector Selector::operator||(const SelectorElem& alternative) const
{
    Selector combined(*this);
    combined.m_alternatives.push_back(alternative);
    combined.m_text = combined.computeStr();
    return combined;
}

Selector operator||(const SelectorElem& first, const SelectorElem& second)
{
    return Selector(std::vector<SelectorElem>{first, second});
}

std::optional<Selector> operator""_sel(const char* text, std::size_t length)
{
    return Selector::parse(std::string(text, length));
}
}    // namespace RivizedPlugin
