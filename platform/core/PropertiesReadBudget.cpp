#include "platform/core/PropertiesReadBudget.h"

#include <fmt/format.h>

namespace Revududu::PropertiesIO
{
void ReadBudget::addText(std::size_t bytes)
{
    ++m_texts;
    m_textBytes += bytes;
}

bool ReadBudget::take(std::size_t bytes)
{
    m_taken += bytes;
    return m_taken <= bound();
}

std::size_t ReadBudget::bound() const
{
    return bytesPerTextByte * m_textBytes + m_allowance;
}

std::string ReadBudget::refusal() const
{
    if (m_texts <= 1)
        return fmt::format("its tree would take more than {} bytes of memory ({} for each of its {} bytes, and {} MiB)",
                           bound(), bytesPerTextByte, m_textBytes, m_allowance >> 20);
    return fmt::format("its tree, with the {} read before it, would take more than {} bytes of memory ({} for each of "
                       "the {} bytes of JSON read, and {} MiB)",
                       m_texts - 1, bound(), bytesPerTextByte, m_textBytes, m_allowance >> 20);
}

std::string ReadBudget::keptRefusal() const
{
    return fmt::format("what no reader reads of it, kept to be written back, would take, with the trees read, more "
                       "than {} bytes of memory ({} for each of the {} bytes of JSON read, and {} MiB)",
                       bound(), bytesPerTextByte, m_textBytes, m_allowance >> 20);
}
}    // namespace Revududu::PropertiesIO
