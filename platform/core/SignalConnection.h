#pragma once

#include "platform/core/SignalBase.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Revududu
{
class SignalReceiver;
template <bool Guarded, class... Args>
class SignalImpl;

/// The shared record of one connection. The signal, its receiver and the caller of connect each
/// hold a shared handle; the record outlives its signal with connected == false.
class SignalConnection
{
public:
    /// Only signals make records.
    class private_cookie
    {
        template <bool Guarded, class... Args>
        friend class SignalImpl;
        private_cookie() = default;
    };

    SignalConnection(private_cookie, SignalBase const& signal, SignalReceiver const* receiver)
        : signal(&signal)
        , receiver(receiver)
    {
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;

    /// Ends this connection through its signal; false when it had already ended.
    bool disconnect()
    {
        return connected && signal->disconnect(this);
    }

    SignalBase const* signal;
    SignalReceiver const* receiver;
    /// Changed only under a guarded signal's mutex, but read without it by disconnect() and by
    /// other threads that hold a handle.
    std::atomic<bool> connected = true;
    bool blocked = false;
    /// A guarded signal's mutex, under which it ends its connections; none for an unguarded one.
    std::shared_ptr<std::recursive_mutex> signalMutex;
};
}    // namespace Revududu
