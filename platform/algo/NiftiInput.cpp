#include "platform/algo/NiftiInput.h"

#include "platform/algo/NiftiCountedSlice.h"
#include "platform/core/ProgressCounter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Revududu
{
namespace
{
/// What is read ahead is held in pieces of this size: no more memory than the file gives, and
/// no piece to move as more comes.
constexpr std::uint64_t aheadPiece = std::uint64_t(1) << 20;
}    // namespace

NiftiInput::NiftiInput(const std::string& path)
    : m_file(gzopen(path.c_str(), "rb"))
{
    if (m_file)
        gzbuffer(m_file, 1u << 18);
}

NiftiInput::~NiftiInput()
{
    if (m_file)
        gzclose(m_file);
}

bool NiftiInput::isCompressed()
{
    return m_file && gzdirect(m_file) == 0;
}

std::uint64_t NiftiInput::read(void* into, std::uint64_t bytes)
{
    auto* out = static_cast<char*>(into);
    std::uint64_t done = 0;
    while (!m_held.empty() && done < bytes)
    {
        const HeldPiece& piece = m_held.front();
        const std::size_t given = std::size_t(std::min<std::uint64_t>(bytes - done, piece.size - m_heldStart));
        std::memcpy(out + done, piece.bytes.get() + m_heldStart, given);
        done += given;
        m_heldStart += given;
        if (m_heldStart == piece.size)
        {
            m_held.pop_front();
            m_heldStart = 0;
        }
    }
    return done + take(out + done, bytes - done);
}

std::uint64_t NiftiInput::readAhead(std::uint64_t bytes)
{
    std::uint64_t done = 0;
    while (done < bytes)
    {
        const std::uint64_t want = std::min<std::uint64_t>(bytes - done, aheadPiece);
        HeldPiece piece{std::make_unique_for_overwrite<char[]>(std::size_t(want))};
        const std::uint64_t got = take(piece.bytes.get(), want);
        piece.size = std::size_t(got);
        done += got;
        if (got > 0)
            m_held.push_back(std::move(piece));
        if (got < want)
            break;
    }
    return done;
}

std::uint64_t NiftiInput::take(char* into, std::uint64_t bytes)
{
    std::uint64_t done = 0;
    while (m_file && done < bytes)
    {
        // gzread counts in an int; a large image is counted a fraction of a second's work at a time.
        const unsigned slice =
            unsigned(std::min<std::uint64_t>(bytes - done, m_counter ? niftiCountedSlice : 1u << 30));
        const int got = gzread(m_file, into + done, slice);
        if (got <= 0)
            break;
        done += std::uint64_t(got);
        m_taken += std::uint64_t(got);
        if (m_counter)
            m_counter->add(std::uint64_t(got));
    }
    return done;
}

std::uint64_t NiftiInput::skip(std::uint64_t bytes)
{
    std::vector<char> piece(std::size_t(std::min<std::uint64_t>(bytes, 1u << 18)));
    std::uint64_t done = 0;
    while (done < bytes)
    {
        const std::uint64_t want = std::min<std::uint64_t>(bytes - done, piece.size());
        const std::uint64_t got = read(piece.data(), want);
        done += got;
        if (got < want)
            break;
    }
    return done;
}

std::string NiftiInput::corruption()
{
    int code = Z_OK;
    const char* text = m_file ? gzerror(m_file, &code) : nullptr;
    // Z_BUF_ERROR is zlib's "unexpected end of file": data cut short, not corrupt.
    if (code == Z_OK || code == Z_BUF_ERROR || !text)
        return "";
    return text;
}
}    // namespace Revududu
