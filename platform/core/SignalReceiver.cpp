#include "platform/core/SignalReceiver.h"

#include "platform/core/SignalBase.h"
#include "platform/core/SignalConnection.h"

namespace Revududu
{
SignalReceiver::SignalReceiver(const SignalReceiver&) {}

SignalReceiver& SignalReceiver::operator=(const SignalReceiver&)
{
    return *this;
}

SignalReceiver::~SignalReceiver()
{
    std::unordered_map<SignalConnection*, std::shared_ptr<SignalConnection>> held;
    {
        std::lock_guard lock(m_mutex);
        held.swap(m_connections);
    }
    for (auto& [record, handle] : held)
    {
        // A guarded signal ends a connection and tells its receiver under its mutex, which the
        // record keeps alive past the signal: with it taken, no other thread is still telling this
        // receiver of this connection's end, and a record still connected proves its signal
        // alive, as a signal ends all its connections before it goes.
        std::unique_lock<std::recursive_mutex> signalLock;
        if (record->signalMutex)
            signalLock = std::unique_lock(*record->signalMutex);
        if (record->connected)
            record->signal->disconnect(record);
    }
}

void SignalReceiver::addConnection(std::shared_ptr<SignalConnection> connection) const
{
    std::lock_guard lock(m_mutex);
    SignalConnection* key = connection.get();
    m_connections.emplace(key, std::move(connection));
}

void SignalReceiver::removeConnection(SignalConnection* connection) const
{
    std::lock_guard lock(m_mutex);
    m_connections.erase(connection);
}

std::vector<SignalConnection*> SignalReceiver::connectionsOf(SignalBase const& signal) const
{
    std::lock_guard lock(m_mutex);
    std::vector<SignalConnection*> result;
    for (const auto& [record, handle] : m_connections)
        if (record->signal == &signal)
            result.push_back(record);
    return result;
}
}    // namespace Revududu
