#pragma once

#include "platform/core/NotCopyable.h"

#include <cstddef>
#include <list>
#include <memory>
#include <string>

namespace Revududu::GL
{
class Program;

/// Compiled variants of one program description, one per include and define text, up to a
/// capacity: the variant used longest ago makes room for a new one (its users keep it alive).
///
/// A variant that does not compile is remembered as such: get() answers null for its texts
/// without compiling (or reporting) again. Without GL on the calling thread get() answers null
/// and remembers nothing.
class ProgramCache : Utils::NotCopyable
{
public:
    /// Variants of `prototype`, a description of any program kind (variants have its kind).
    ProgramCache(std::shared_ptr<const Program> prototype, std::size_t capacity = 10);
    ~ProgramCache();

    /// The variant compiled with `includes` and `defines` (see Program::compiled), or null.
    std::shared_ptr<Program> get(const std::string& includes, const std::string& defines);

    std::size_t size() const { return m_variants.size(); }
    std::size_t capacity() const { return m_capacity; }
    const Program& prototype() const { return *m_prototype; }

private:
    struct Variant
    {
        std::string includes;
        std::string defines;
        std::shared_ptr<Program> program;
    };

    std::shared_ptr<const Program> m_prototype;
    std::size_t m_capacity;
    std::list<Variant> m_variants;    ///< most recently used first
};
}    // namespace Revududu::GL
