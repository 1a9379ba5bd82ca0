/*
 * Turns a dotted key into display text in one pass, judging each character by its predecessor.
 */
#include "model/SimplifyKey.h"

#include "platform/core/String.h"

namespace Revududu::Keys
{
namespace
{
bool isCapital(char c)
{
    return c >= 'A' && c <= 'Z';
}

char toLower(char c)
{
    return isCapital(c) ? char(c - 'A' + 'a') : c;
}

char toUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
}    // namespace

std::string simplifyKey(const std::string& key)
{
    const std::string s = String::replaceAllCopy(key, "Revududu.", "");
    const std::size_t first = s.find_first_not_of(' ');
    // An empty or all-blank string has no first letter to raise, so s[first] must not be read.
    if (first == std::string::npos)
        return s;

    std::string result(1, toUpper(s[first]));
    for (std::size_t i = first + 1; i < s.size(); ++i)
    {
        const char c = s[i];
        // Taken from s, since result already holds an arrow where the "." was; i starts at first +
        // 1, so i - 1 is valid.
        const char previous = s[i - 1];
        if (c == '.')
            result += " -> ";
        else if (isCapital(c) && previous != '.')
        {
            result += ' ';
            result += toLower(c);
        }
        else
            result += c;
    }
    return result;
}
}    // namespace Revududu::Keys
