#pragma once

namespace Revududu
{
class SignalConnection;

/// Polymorphic base of every signal; what code outside the signal template (blockers,
/// connection handles) needs of a signal.
class SignalBase
{
public:
    virtual ~SignalBase() = default;
    /// Ends one connection; true if it ended an active connection of this signal.
    virtual bool disconnect(SignalConnection* connection) const = 0;
    /// Sets the blocked state and returns the previous one.
    virtual bool setBlocked(bool blocked) = 0;
};
}    // namespace Revududu
