#pragma once

#include <utility>

namespace Revududu::Utils
{
/// Runs a callable when it goes out of scope, unless dismissed first; also on the way out of an
/// exception.
template <class F>
class ScopeGuard
{
public:
    explicit ScopeGuard(F action)
        : m_action(std::move(action))
    {
    }
    ~ScopeGuard()
    {
        if (m_active)
            m_action();
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    void dismiss() { m_active = false; }

private:
    F m_action;
    bool m_active = true;
};
}    // namespace Revududu::Utils
