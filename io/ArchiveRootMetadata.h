#pragma once

#include "platform/core/Expected.h"
#include "platform/core/Properties.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/PropertiesReadBudget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

/// The root "metadata.json" of collection archives, read into its tree once per open. The host
/// asks one importer whether it can load an archive (ASCIoAlgorithm::canLoad(), which reads the
/// root metadata for its version) and imports the archive with another, which reads it again
/// for the collection: a root metadata of many attributes costs as much to read as the rest of
/// the open. So the last tree read is kept with its text, for the import of the same text to
/// take; it is dropped when taken or when another text is read. Safe to use from any thread.
namespace Revududu::ArchiveRootMetadata
{
/// The tree of the text, as PropertiesIO::readJSON() reads it with what the import reads of it
/// (ArchiveMetadataSchema::root()), or its reason for refusing it.
Utils::Expected<std::shared_ptr<const Properties>, std::string> read(std::string_view text);

/// The tree of the root metadata file at `path`, counted against the open's `budget`, with what
/// its read passed over in `passedOver` (PropertiesIO::JsonReading): the one read() kept when the
/// file holds the text it came from, else read from the file. Null, with why logged as an error
/// in the words of PropertiesIO::loadFromJSON(), when the file cannot be read or its tree does not
/// fit the budget. The kept tree leaves the slot when taken.
std::shared_ptr<Properties> load(const std::string& path, PropertiesIO::ReadBudget& budget,
                                 PropertiesIO::JsonReading& passedOver);

/// How many texts read() and load() have read into a tree on this thread so far.
std::uint64_t treesRead();
}    // namespace Revududu::ArchiveRootMetadata
