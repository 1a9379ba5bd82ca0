#pragma once

namespace Revududu::Utils
{
/// Base that forbids copying and assignment of the derived class.
class NotCopyable
{
protected:
    NotCopyable() = default;
    ~NotCopyable() = default;

public:
    NotCopyable(const NotCopyable&) = delete;
    NotCopyable& operator=(const NotCopyable&) = delete;
};
}    // namespace Revududu::Utils
