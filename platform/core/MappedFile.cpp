#include "platform/core/MappedFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace Revududu
{
namespace
{
/// The files mapped for the MappedFile objects alive on this thread, as [begin, end).
thread_local std::vector<std::pair<const std::uint8_t*, const std::uint8_t*>> g_mappedFiles;
}    // namespace

MappedFile::MappedFile(const std::uint8_t* data, std::size_t size)
    : m_begin(data)
    , m_end(data ? data + size : data)
{
    if (m_begin)
        g_mappedFiles.emplace_back(m_begin, m_end);
}

MappedFile::~MappedFile()
{
    if (m_begin)
        std::erase(g_mappedFiles, std::pair(m_begin, m_end));
}

void MappedFile::passedPages(const std::uint8_t* begin, const std::uint8_t* end)
{
    const bool mapped = std::any_of(g_mappedFiles.begin(), g_mappedFiles.end(), [&](const auto& file) {
        return file.first <= begin && end <= file.second;
    });
    if (!mapped)
        return;
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) / page * page;
    // The mapping is private and never written: its pages come back from the file, unchanged.
    if (first < last)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}
}    // namespace Revududu
