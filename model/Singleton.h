#pragma once

namespace RivizedPlugin
{
/// The one T of the process, created on first use (thread-safe) and destroyed when the library
/// is unloaded.
///
/// instance() is deliberately not inline: a library that instantiates Singleton<T> explicitly
/// (and whose users see the matching `extern template` declaration) holds the only copy of
/// the object, which every other library of the process then reaches through it.
template <class T>
class Singleton
{
public:
    static T& instance();
};

template <class T>
T& Singleton<T>::instance()
{
    static T object;
    return object;
}
}    // namespace RivizedPlugin
