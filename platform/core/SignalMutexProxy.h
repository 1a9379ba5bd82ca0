#pragma once

#include <memory>
#include <mutex>

namespace Revududu
{
/// The lock of a signal: none for unguarded signals, a recursive mutex for guarded ones, shared
/// with the signal's connection records so that it outlives the signal.
template <bool Guarded>
class SignalMutexProxy
{
protected:
    void lock() const {}
    void unlock() const {}
    std::shared_ptr<std::recursive_mutex> sharedMutex() const { return {}; }
};

template <>
class SignalMutexProxy<true>
{
protected:
    void lock() const { m_mutex->lock(); }
    void unlock() const { m_mutex->unlock(); }
    const std::shared_ptr<std::recursive_mutex>& sharedMutex() const { return m_mutex; }

private:
    const std::shared_ptr<std::recursive_mutex> m_mutex = std::make_shared<std::recursive_mutex>();
};
}    // namespace Revududu
