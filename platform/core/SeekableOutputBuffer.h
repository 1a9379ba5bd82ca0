#pragma once

#include <cstdint>
#include <ios>
#include <streambuf>

namespace Revududu
{
/// A stream buffer for output that keeps its own write position, so that a writer may seek back
/// to fill in what it learns only later (a length before its content) and then on to the end
/// again. A derived class stores the bytes written at a position: at the end they are appended,
/// before it they overwrite what is there. Positions count from the first byte written; seeking
/// past the end fails.
class SeekableOutputBuffer : public std::streambuf
{
public:
    /// How many bytes have been written, the end a seek may reach.
    std::uint64_t end() const { return m_end; }

protected:
    explicit SeekableOutputBuffer(std::uint64_t end = 0)
        : m_position(end)
        , m_end(end)
    {
    }
    /// Stores `count` bytes at `position` (at most end()); false when it cannot.
    virtual bool store(std::uint64_t position, const char* data, std::size_t count) = 0;

    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    std::uint64_t m_position;
    std::uint64_t m_end;
};
}    // namespace Revududu
