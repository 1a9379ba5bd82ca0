#pragma once

#include <mutex>

namespace Revududu
{
/// The lock of a signal: none for unguarded signals, a recursive mutex for guarded ones.
template <bool Guarded>
class SignalMutexProxy
{
protected:
    void lock() const {}
    void unlock() const {}
};

template <>
class SignalMutexProxy<true>
{
protected:
    void lock() const { m_mutex.lock(); }
    void unlock() const { m_mutex.unlock(); }

private:
    mutable std::recursive_mutex m_mutex;
};
}    // namespace Revududu
