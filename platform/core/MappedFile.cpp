#include "platform/core/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace Revududu
{
namespace
{
/// The files mapped by the MappedFile objects alive on this thread, as [begin, end).
thread_local std::vector<std::pair<const std::uint8_t*, const std::uint8_t*>> g_mappedFiles;
}    // namespace

MappedFile::MappedFile(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status{};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    {
        if (descriptor >= 0)
            ::close(descriptor);
        m_failed = true;
        return;
    }
    m_opened = true;
    const auto size = std::size_t(status.st_size);
    void* mapped = size ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0) : nullptr;
    ::close(descriptor);
    if (mapped == MAP_FAILED)
    {
        m_failed = true;
        return;
    }
    m_data = static_cast<const std::uint8_t*>(mapped);
    m_size = size;
    if (m_data)
        g_mappedFiles.emplace_back(m_data, m_data + m_size);
}

MappedFile::~MappedFile()
{
    if (!m_data)
        return;
    std::erase(g_mappedFiles, std::pair(m_data, m_data + m_size));
    ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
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
