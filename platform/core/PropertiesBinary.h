#pragma once

#include "platform/core/ByteReader.h"
#include "platform/core/ByteWriter.h"
#include "platform/core/Properties.h"

#include <optional>

namespace Revududu::PropertiesBinary
{
/// The deepest nesting of sub-trees that read() accepts.
constexpr int maxDepth = 256;

/// Writes the whole tree losslessly: its name and attributes, every parameter with its value
/// (none, a text or a list of texts, any bytes), default, type code and attributes, and the
/// sub-trees in order, duplicates included.
void write(ByteWriter& out, const Properties& properties);

/// The tree write() wrote; none, with the reader failed, when the bytes are not such a tree
/// (cut short, a count larger than the bytes left, nesting deeper than maxDepth, a parameter
/// named twice or with a "/" in its name).
std::optional<Properties> read(ByteReader& in);
}    // namespace Revududu::PropertiesBinary
