#pragma once

#include "platform/core/ByteBuffer.h"
#include "platform/core/Properties.h"
#include "platform/data/Data.h"

#include <cstdint>
#include <string>

namespace Revududu
{
/// A block of the container file whose type no plug-in reads (one another library or a newer
/// writer stores), kept as it was read: saved again, it is written back under its type with
/// the same payload and the same custom properties, so that opening and saving a file loses
/// nothing of it. Those properties stay as they were read, their parameters in the order read:
/// the data components they may hold are not restored, as whatever else they hold would not be
/// written back.
class UnknownBlock : public Data
{
public:
    UnknownBlock(std::uint32_t blockType, ByteBuffer payload, Properties customProperties = {});
    ~UnknownBlock() override;

    DataKind kind() const override { return DataKind::Any; }
    std::string describe() const override;

    std::uint32_t blockType() const { return m_blockType; }
    const ByteBuffer& payload() const { return m_payload; }
    /// The block's custom properties, as read.
    const Properties& customProperties() const { return m_customProperties; }

private:
    std::uint32_t m_blockType;
    ByteBuffer m_payload;
    Properties m_customProperties;
};
}    // namespace Revududu
