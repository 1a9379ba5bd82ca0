#pragma once

#include <zlib.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace Revududu
{
class ProgressCounter;

/// The bytes of a NIfTI file read front to back in bounded pieces, whether the file is
/// gzip-compressed or not (told by its content, as zlib does), each once. Owns the open file.
///
/// Nothing is read ahead beyond zlib's own buffer unless asked for (readAhead()), and then
/// held in pieces of what the file gave, so that what a reader holds never exceeds what the
/// file holds: a file cannot make its reader allocate by what its header announces.
class NiftiInput
{
public:
    explicit NiftiInput(const std::string& path);
    ~NiftiInput();
    NiftiInput(const NiftiInput&) = delete;
    NiftiInput& operator=(const NiftiInput&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    bool isCompressed();

    /// Counts the bytes read from now on in `counter` (not owned; null for none), a slice at a
    /// time, so that a large image reports as it goes.
    void reportTo(ProgressCounter* counter) { m_counter = counter; }
    /// Reads up to `bytes` into `into` (what was read ahead first); the number read, fewer when
    /// the data end or are corrupt.
    std::uint64_t read(void* into, std::uint64_t bytes);
    /// Reads up to `bytes` more and holds them for the reads that follow; the number held,
    /// fewer when the data end or are corrupt.
    std::uint64_t readAhead(std::uint64_t bytes);
    /// The bytes taken from the file so far (inflated, when it is compressed), read ahead or not.
    std::uint64_t bytesTaken() const { return m_taken; }
    /// Passes over up to `bytes`, holding only a small piece of them at a time; the number
    /// passed over, fewer when the data end or are corrupt.
    std::uint64_t skip(std::uint64_t bytes);
    /// zlib's reason when the compressed data are corrupt (not merely cut short); "" otherwise.
    std::string corruption();

private:
    /// Reads up to `bytes` from the file itself, counted as they come.
    std::uint64_t take(char* into, std::uint64_t bytes);

    gzFile m_file = nullptr;
    ProgressCounter* m_counter = nullptr;
    std::uint64_t m_taken = 0;
    /// Bytes read ahead, written by the read alone (not zero-filled first).
    struct HeldPiece
    {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };
    /// What was read ahead and not yet read, from m_heldStart of the first piece on.
    std::deque<HeldPiece> m_held;
    std::size_t m_heldStart = 0;
};
}    // namespace Revududu
