#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace Revududu::PropertiesIO
{
/// The memory that the property trees read from JSON texts (PropertiesIO::readJSON) may take
/// together: bytesPerTextByte bytes for each byte of the texts read, and an allowance once
/// beside. An open that reads many texts (an archive's metadata and each structure's) and holds
/// all their trees until it ends reads them against one budget, and counts against it what it
/// keeps of them besides (the parts no reader reads, kept to be written back), so that what it
/// holds stays within a small multiple of what it read, however many texts share it. What a
/// part takes is counted before it is built, as an upper bound (PropertiesMemory).
class ReadBudget
{
public:
    /// The densest text the writer writes, a parameter of a short name and value a line
    /// ("ab": "1",), is about 15 to 20 bytes; the tree takes at most 430 for its parameter, its
    /// index and room to grow included. A sub-tree takes at most about 350, which an empty object
    /// (3 to 10 bytes) does not pay for.
    static constexpr std::size_t bytesPerTextByte = 24;
    static constexpr std::size_t allowance = std::size_t(32) << 20;

    /// A budget of `allowanceBytes` beside what the texts read add.
    explicit ReadBudget(std::size_t allowanceBytes = allowance)
        : m_allowance(allowanceBytes)
    {
    }

    /// Counts a text about to be read: its bytes add to the bound.
    void addText(std::size_t bytes);
    /// Counts `bytes` more taken; false when the trees take more than bound() then.
    bool take(std::size_t bytes);
    std::size_t bound() const;
    /// The bytes taken so far.
    std::size_t taken() const { return m_taken; }
    /// Notes that `bytes`, held for a while beside the trees and let go (the outline of a text,
    /// found within the room the bound leaves), were held with what was taken then.
    void heldBeside(std::size_t bytes) { m_mostHeld = std::max(m_mostHeld, m_taken + bytes); }
    /// The most held at once, as counted: what was taken, or what was held beside it for a while.
    std::size_t mostHeld() const { return std::max(m_mostHeld, m_taken); }
    /// Why the tree of the last text added is refused, past the bound, in one line.
    std::string refusal() const;
    /// Why keeping the parts of the trees no reader reads is refused, past the bound, in one line.
    std::string keptRefusal() const;

private:
    std::size_t m_allowance;
    std::size_t m_texts = 0;
    std::size_t m_textBytes = 0;
    std::size_t m_taken = 0;
    std::size_t m_mostHeld = 0;
};
}    // namespace Revududu::PropertiesIO
