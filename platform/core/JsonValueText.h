#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Revududu
{
/// The compact JSON text of one value, written as a parser reports it, event by event: the
/// members of its objects in the order given (a name given twice too, as JSON readers read the
/// last), its texts escaped as JsonString writes them and its numbers as the text gave them, so
/// that a JSON reader reads the same value back.
class JsonValueText
{
public:
    /// A text, number, flag or null, as its JSON.
    void scalar(std::string_view json)
    {
        separate(false);
        m_text += json;
    }
    /// A member's name, before its value.
    void key(std::string_view quotedName)
    {
        separate(true);
        (m_text += quotedName) += ':';
    }
    /// "{" or "[".
    void open(char bracket)
    {
        separate(false);
        m_text += bracket;
        m_empty.push_back(true);
        m_closers.push_back(bracket == '{' ? '}' : ']');
    }
    /// Closes the innermost array or object open.
    void close()
    {
        m_text += m_closers.back();
        m_closers.pop_back();
        m_empty.pop_back();
    }
    /// Whether the value is whole: its outermost array or object closed.
    bool complete() const { return m_empty.empty(); }
    std::size_t size() const { return m_text.size(); }
    std::string take() { return std::move(m_text); }

private:
    /// Before a member's name, or a value that is no member's: a comma after an item before it.
    void separate(bool name)
    {
        if (m_empty.empty())
            return;
        if (name || m_afterName == false)
        {
            if (!m_empty.back())
                m_text += ',';
            m_empty.back() = false;
        }
        m_afterName = name;
    }

    std::string m_text;
    /// Per array or object open, whether nothing is in it yet, and what closes it.
    std::vector<bool> m_empty;
    std::vector<char> m_closers;
    /// Whether the last thing written is a member's name, whose value follows without a comma.
    bool m_afterName = false;
};
}    // namespace Revududu
