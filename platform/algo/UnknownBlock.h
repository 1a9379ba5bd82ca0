#pragma once

#include "platform/core/ByteBuffer.h"
#include "platform/data/Data.h"

#include <cstdint>
#include <string>

namespace Revududu
{
/// A block of the container file whose type no plug-in reads (one another library or a newer
/// writer stores), kept as it was read: saved again, it is written back under its type with
/// the same payload, so that opening and saving a file loses nothing of it. Its data
/// components are those of the block, restored as for any element.
class UnknownBlock : public Data
{
public:
    UnknownBlock(std::uint32_t blockType, ByteBuffer payload);
    ~UnknownBlock() override;

    DataKind kind() const override { return DataKind::Any; }
    std::string describe() const override;

    std::uint32_t blockType() const { return m_blockType; }
    const ByteBuffer& payload() const { return m_payload; }

private:
    std::uint32_t m_blockType;
    ByteBuffer m_payload;
};
}    // namespace Revududu
