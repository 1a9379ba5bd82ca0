#pragma once

#include "platform/core/SignalDebouncer.h"
#include "platform/core/SignalMutexProxy.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SignalBase.h"
#include "platform/core/SignalConnection.h"
#include "platform/core/SignalReceiver.h"

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace Revududu
{
/// A signal: an ordered list of connections whose handlers run synchronously, in connection
/// order, on the emitting thread.
///
/// The connection list is never copied to emit. While an emission is under way, new connections
/// wait in a pending list and ended connections are only flagged; the outermost emission applies
/// both when it ends. A request to emit from inside one of the signal's own running handlers is
/// dropped, unless that handler's connection has been ended or blocked meanwhile.
///
/// Guarded signals (first argument true) hold a recursive mutex while connecting and for a
/// whole emission, handlers included, and also while disconnecting, blocking and tearing down,
/// so that another thread never sees the lists half changed; unguarded ones take no lock and
/// belong to one thread at a time. Signals are neither copied nor moved: owners give their
/// copies fresh signals.
///
/// A handler that throws ends the emission: the handlers after it are not called, the
/// exception reaches the caller of emitSignal, and the signal stays usable.
template <bool Guarded, class... Args>
class SignalImpl : public SignalBase,
                   public SignalDebouncer<SignalImpl<Guarded, Args...>, Args...>,
                   private SignalMutexProxy<Guarded>
{
public:
    using Function = std::function<void(Args...)>;

    SignalImpl() = default;
    SignalImpl(const SignalImpl&) = delete;
    SignalImpl& operator=(const SignalImpl&) = delete;

    ~SignalImpl() override
    {
        Lock lock(*this);
        endAll(m_connections);
        endAll(m_pending);
        if (!m_current)
            cleanConnections();
    }

    /// Connects a handler; `receiver` may be null. An empty callable is refused with an empty
    /// handle.
    std::shared_ptr<SignalConnection> connect(SignalReceiver const* receiver, Function function) const
    {
        if (!function)
            return {};
        Lock lock(*this);
        auto record = std::make_shared<SignalConnection>(SignalConnection::private_cookie{}, *this, receiver);
        record->signalMutex = this->sharedMutex();
        (m_current ? m_pending : m_connections).push_back(Entry{record, std::move(function)});
        if (receiver)
            receiver->addConnection(record);
        return record;
    }

    std::shared_ptr<SignalConnection> connect(Function function) const { return connect(nullptr, std::move(function)); }

    /// Connects a member function of a receiver.
    template <class T, class Method>
        requires std::is_base_of_v<SignalReceiver, T> && std::is_member_function_pointer_v<Method>
    std::shared_ptr<SignalConnection> connect(T const* receiver, Method method) const
    {
        T* target = const_cast<T*>(receiver);
        return connect(static_cast<SignalReceiver const*>(receiver),
                       Function([target, method](Args... args) { (target->*method)(args...); }));
    }

    /// Ends every connection of the receiver (null: those made without one); returns how many
    /// were active.
    int disconnect(SignalReceiver const* receiver) const
    {
        Lock lock(*this);
        int count = 0;
        auto end = [&](std::vector<Entry>& entries) {
            for (Entry& entry : entries)
            {
                if (entry.record->receiver != receiver)
                    continue;
                if (entry.record->connected)
                {
                    entry.record->connected = false;
                    ++count;
                    if (receiver)
                        receiver->removeConnection(entry.record.get());
                }
            }
        };
        end(m_connections);
        end(m_pending);
        if (!m_current)
            cleanConnections();
        return count;
    }

    bool disconnect(SignalConnection* connection) const override
    {
        Lock lock(*this);
        if (!connection || connection->signal != this || !connection->connected)
            return false;
        connection->connected = false;
        if (connection->receiver)
            connection->receiver->removeConnection(connection);
        return true;
    }

    bool setBlocked(bool blocked) override
    {
        Lock lock(*this);
        bool previous = m_blocked;
        m_blocked = blocked;
        return previous;
    }

    /// Whether the receiver has an active connection on this signal.
    bool isConnectedTo(SignalReceiver const* receiver) const
    {
        Lock lock(*this);
        auto has = [&](const std::vector<Entry>& entries) {
            for (const Entry& entry : entries)
                if (entry.record->receiver == receiver && entry.record->connected)
                    return true;
            return false;
        };
        return has(m_connections) || has(m_pending);
    }

    void emitSignal(Args... args) const
    {
        if constexpr (Guarded)
        {
            Lock lock(*this);
            if (m_blocked)
                return;
            if constexpr (sizeof...(Args) == 0)
            {
                if (this->m_deferring)
                {
                    this->m_emissionPending = true;
                    return;
                }
            }
            if (reentrantRequest())
                return;
            emitSignalImpl(args...);
        }
        else
        {
            if (m_blocked || reentrantRequest())
                return;
            emitSignalImpl(args...);
        }
    }

private:
    // Holds the mutex of a guarded signal for a scope; nothing for an unguarded one.
    class Lock
    {
    public:
        explicit Lock(const SignalImpl& signal)
            : m_signal(signal)
        {
            m_signal.SignalMutexProxy<Guarded>::lock();
        }
        ~Lock() { m_signal.SignalMutexProxy<Guarded>::unlock(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        const SignalImpl& m_signal;
    };

    struct Entry
    {
        std::shared_ptr<SignalConnection> record;
        Function function;
    };

    bool reentrantRequest() const { return m_current && m_current->connected && !m_current->blocked; }

    void emitSignalImpl(Args... args) const
    {
        SignalConnection* previous = m_current;
        Utils::ScopeGuard restore([this, previous] {
            m_current = previous;
            if (!previous)
                cleanConnections();
        });
        // The list does not grow or shrink while an emission is under way.
        const std::size_t count = m_connections.size();
        for (std::size_t i = 0; i < count; ++i)
        {
            const Entry& entry = m_connections[i];
            if (!entry.record->connected || entry.record->blocked)
                continue;
            m_current = entry.record.get();
            entry.function(args...);
        }
    }

    void cleanConnections() const
    {
        if (!m_pending.empty())
        {
            for (Entry& entry : m_pending)
                m_connections.push_back(std::move(entry));
            m_pending.clear();
        }
        std::erase_if(m_connections, [](const Entry& entry) { return !entry.record->connected; });
    }

    void endAll(std::vector<Entry>& entries) const
    {
        for (Entry& entry : entries)
        {
            if (!entry.record->connected)
                continue;
            entry.record->connected = false;
            if (entry.record->receiver)
                entry.record->receiver->removeConnection(entry.record.get());
        }
    }

    mutable std::vector<Entry> m_connections;
    mutable std::vector<Entry> m_pending;
    mutable SignalConnection* m_current = nullptr;
    bool m_blocked = false;
};

/// The argument-less, unguarded signal: change notifications of parameters and configurable
/// objects.
using Signal = SignalImpl<false>;

// Compiled once, in the platform's core library.
extern template class SignalImpl<false>;
}    // namespace Revududu
