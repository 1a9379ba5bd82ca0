#pragma once

#include <cstddef>
#include <string_view>

/// UTF-8 as a strict decoder (Python's) takes it: no overlong form, no surrogate, nothing past
/// U+10FFFF. Names from archives, texts written as JSON and lines shown on a terminal are held
/// to the same reading, so that what one of them takes for a character the others do too.
namespace Revududu::Utf8
{
/// The length of the character at the start of `text`, or 0 when its bytes are none: a stray
/// continuation byte, an overlong form, a surrogate, beyond U+10FFFF or cut short.
std::size_t characterLength(std::string_view text);
/// Whether the whole text is made of characters.
bool isValid(std::string_view text);
}    // namespace Revududu::Utf8
