#pragma once

#include <string>

/// Base of the standard key constants: a key converts to its text.
class KeyBase
{
public:
    virtual operator std::string() const = 0;

protected:
    constexpr KeyBase() = default;
};
