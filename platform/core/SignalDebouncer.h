#pragma once

namespace Revududu
{
/// Deferral of argument-less signals: while deferring, an emission only marks itself pending and
/// is delivered once when deferral ends. Only guarded signals consult the deferral when they
/// emit; an unguarded signal emits at once whatever this says. Signals with arguments cannot be
/// deferred; their debouncer is empty.
template <class Signal, class... Args>
class SignalDebouncer
{
};

template <class Signal>
class SignalDebouncer<Signal>
{
public:
    void setDeferring(bool deferring)
    {
        m_deferring = deferring;
        if (!deferring && m_emissionPending)
        {
            m_emissionPending = false;
            static_cast<const Signal*>(this)->emitSignal();
        }
    }

protected:
    mutable bool m_emissionPending = false;
    bool m_deferring = false;
};
}    // namespace Revududu
