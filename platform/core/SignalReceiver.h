#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Revududu
{
class SignalBase;
class SignalConnection;

/// Base of every object that connects handlers to signals. Its destructor ends every
/// connection it still holds, so no handler of a destroyed receiver ever runs; receivers do not
/// need to disconnect in their own destructors. A receiver may go while guarded signals it is
/// connected to end its connections, or go, on other threads.
///
/// A copy or a moved-to receiver starts without connections: handlers capture the object they
/// were made for, never its copy.
class SignalReceiver
{
public:
    SignalReceiver() = default;
    SignalReceiver(const SignalReceiver&);
    SignalReceiver& operator=(const SignalReceiver&);
    virtual ~SignalReceiver();

    void addConnection(std::shared_ptr<SignalConnection> connection) const;
    void removeConnection(SignalConnection* connection) const;

    /// The records this receiver holds that were made by the given signal.
    std::vector<SignalConnection*> connectionsOf(SignalBase const& signal) const;

private:
    mutable std::mutex m_mutex;
    mutable std::unordered_map<SignalConnection*, std::shared_ptr<SignalConnection>> m_connections;
};
}    // namespace Revududu
