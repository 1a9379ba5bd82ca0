#pragma once

#include "platform/core/SignalBase.h"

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
    bool connected = true;
    bool blocked = false;
};
}    // namespace Revududu
