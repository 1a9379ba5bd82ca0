/*
 * Sets blocked flags on construction and puts the saved values back on destruction; a non-null
 * m_signal selects whole-signal mode. That mode needs the signal to outlive the blocker. Receiver
 * mode needs the receiver to, and only compares the signal's address.
 */
#include "platform/core/SignalBlocker.h"

#include "platform/core/SignalBase.h"
#include "platform/core/SignalConnection.h"
#include "platform/core/SignalReceiver.h"

#include <algorithm>

namespace Revududu
{
SignalBlocker::SignalBlocker(SignalBase& signal)
    : m_signal(&signal)
    , m_wasBlocked(signal.setBlocked(true))
{
}

SignalBlocker::SignalBlocker(SignalBase const& signal, SignalReceiver const& receiver)
    : m_receiver(&receiver)
    , m_receiverSignal(&signal)
{
    // Connections made after this loop are not blocked.
    for (SignalConnection* record : receiver.connectionsOf(signal))
    {
        // An already blocked record is saved as true, so an inner blocker's end leaves it blocked.
        m_connections.emplace_back(record, record->blocked);
        record->blocked = true;
    }
}

SignalBlocker::~SignalBlocker()
{
    if (m_signal)
    {
        m_signal->setBlocked(m_wasBlocked);
        return;
    }
    // Only records the receiver still holds are alive; an ended one may be gone by now.
    const std::vector<SignalConnection*> live = m_receiver->connectionsOf(*m_receiverSignal);
    for (const auto& [record, wasBlocked] : m_connections)
        if (std::find(live.begin(), live.end(), record) != live.end())
            record->blocked = wasBlocked;
}
}    // namespace Revududu
