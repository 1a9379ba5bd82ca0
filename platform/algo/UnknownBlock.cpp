/*
 * Holds a block's type, payload and custom properties, moved in from the constructor's by-value
 * arguments, for a later save.
 */
#include "platform/algo/UnknownBlock.h"

#include <fmt/format.h>

#include <utility>

namespace Revududu
{
UnknownBlock::UnknownBlock(std::uint32_t blockType, ByteBuffer payload, Properties customProperties)
    : m_blockType(blockType)
    , m_payload(std::move(payload))
    , m_customProperties(std::move(customProperties))
{
    // Written back as they came, not reordered by name.
    m_customProperties.listParametersInOrderSet();
}

UnknownBlock::~UnknownBlock()
{
    // Runs while this class's members still exist; they are destroyed after this body ends.
    announceDeletion();
}

std::string UnknownBlock::describe() const
{
    return fmt::format("a block of type {} that no plug-in reads, {} bytes kept unread", m_blockType, m_payload.size());
}
}    // namespace Revududu
