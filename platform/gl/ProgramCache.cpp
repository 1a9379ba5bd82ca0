/*
 * Keeps compiled programs in a list ordered by last use: get() moves a hit to the front and, on a
 * miss, drops the back entry if the list is full, then compiles and stores the result, even a null
 * one.
 */
#include "platform/gl/ProgramCache.h"

#include "platform/gl/Context.h"
#include "platform/gl/Program.h"

#include <algorithm>

namespace Revududu::GL
{
// A capacity of at least 1 keeps get() from calling pop_back() on an empty list.
ProgramCache::ProgramCache(std::shared_ptr<const Program> prototype, std::size_t capacity)
    : m_prototype(std::move(prototype))
    , m_capacity(std::max<std::size_t>(capacity, 1))
{
}

ProgramCache::~ProgramCache() = default;

std::shared_ptr<Program> ProgramCache::get(const std::string& includes, const std::string& defines)
{
    // Without the context check, a null from a thread without GL would be stored as a failed
    // compile.
    if (!m_prototype || !Context::current())
        return nullptr;
    const auto found = std::find_if(m_variants.begin(), m_variants.end(), [&](const Variant& v) {
        return v.defines == defines && v.includes == includes;
    });
    if (found != m_variants.end())
    {
        m_variants.splice(m_variants.begin(), m_variants, found);
        return m_variants.front().program;
    }
    if (m_variants.size() >= m_capacity)
        m_variants.pop_back();
    m_variants.push_front(Variant{includes, defines, m_prototype->compiled(includes, defines)});
    return m_variants.front().program;
}
}    // namespace Revududu::GL
