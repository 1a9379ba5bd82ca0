#pragma once

#include "platform/core/SignalImpl.h"

namespace Revududu
{
/// Folds the change announcements of an edit bracket into one: changes made between begin()
/// and the matching end() announce once at the end; changes outside a bracket announce each.
class UpdateBatch
{
public:
    explicit UpdateBatch(const Signal& signal)
        : m_signal(&signal)
    {
    }
    /// A copy belongs to another owner's signal and starts outside any bracket.
    UpdateBatch(const UpdateBatch&) = delete;
    UpdateBatch& operator=(const UpdateBatch&) = delete;

    void begin() { ++m_depth; }
    void end()
    {
        if (m_depth == 0 || --m_depth > 0 || !m_pending)
            return;
        m_pending = false;
        m_signal->emitSignal();
    }
    void changed()
    {
        if (m_depth > 0)
            m_pending = true;
        else
            m_signal->emitSignal();
    }

private:
    const Signal* m_signal;
    int m_depth = 0;
    bool m_pending = false;
};
}    // namespace Revududu
