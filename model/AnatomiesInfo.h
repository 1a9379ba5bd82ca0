#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace Revududu
{
/// The standard anatomy table: known anatomies by key (a standard key such as "Revududu.Liver"
/// or a plain label such as "pancreas" or "L1"), each with a display name and a default
/// display colour. Keys compare byte for byte and iterate in byte order.
class AnatomiesInfo
{
public:
    struct RivizedEntry
    {
        std::string key;
        std::string name;
        std::int32_t number = 0;
        /// Red, green, blue, alpha in [0, 1].
        std::array<float, 4> color = {0.f, 0.f, 0.f, 0.f};
        double scalar = 0.5;
        bool flag = false;
    };

    /// A table holding the built-in rows.
    AnatomiesInfo();
    ~AnatomiesInfo();

    /// The process-wide table, created on first use and kept until the process ends.
    static AnatomiesInfo& instance();

    /// Files a copy of the entry under its key, replacing every field of an existing row.
    void addRivized(const RivizedEntry& entry);
    /// Writes the built-in rows (again), leaving other rows alone.
    void setupStandardAnatomies();

    std::map<std::string, RivizedEntry> anatomies;

private:
    static AnatomiesInfo* m_instance;
};
}    // namespace Revududu
