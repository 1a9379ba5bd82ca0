#pragma once

#include "model/KeyBase.h"

#include <algorithm>
#include <cstddef>
#include <string>

/// A key constant of N characters, held in place and built at compile time.
template <std::size_t N>
class Key : public KeyBase
{
public:
    constexpr Key(const char (&text)[N + 1])
    {
        std::copy(text, text + N + 1, m_text);
    }

    operator std::string() const override { return std::string(m_text); }

private:
    char m_text[N + 1] = {};
};
