#pragma once

#include <vector>

namespace Revududu
{
class SignalBase;
class SignalConnection;
class SignalReceiver;

/// While it lives, either a whole signal calls no handler, or one receiver's connections on one
/// signal are skipped. The previous state is restored on destruction.
class SignalBlocker
{
public:
    explicit SignalBlocker(SignalBase& signal);
    SignalBlocker(SignalBase const& signal, SignalReceiver const& receiver);
    ~SignalBlocker();
    SignalBlocker(const SignalBlocker&) = delete;
    SignalBlocker& operator=(const SignalBlocker&) = delete;

private:
    SignalBase* m_signal = nullptr;
    bool m_wasBlocked = false;
    std::vector<std::pair<SignalConnection*, bool>> m_connections;
    SignalReceiver const* m_receiver = nullptr;
    SignalBase const* m_receiverSignal = nullptr;
};
}    // namespace Revududu
