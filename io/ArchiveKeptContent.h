#pragma once

#include "platform/core/Properties.h"
#include "platform/core/PropertiesReadBudget.h"

#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;

/// What a metadata file of a collection archive holds and the import does not read (written by
/// a peer or a later version: "peerNotes" beside the root's "name"), kept with the collection or
/// the structure the file describes as a container file's reader keeps what it does not read
/// (AnatomicalStructure::unreadContent()). A save to a container file writes it back in the
/// collection's or the structure's sub-tree, which keeps it again when read; an export to an
/// archive writes it back into the metadata file it came from, where it stood among the groups.
/// Content kept from a container file stays out of an archive, whose export names it.
namespace ArchiveKeptContent
{
/// The root metadata, which describes the collection, or a structure folder's.
enum class MetadataFile
{
    Root,
    Structure
};

/// Keeps in the owner what its metadata file holds and the import does not read, and warns of
/// each part, named after the file ("<archive>/L1/metadata.json: parameter \"peerNote\": kept
/// unread, and written back when saved"). The metadata lists its parameters in the file's order
/// from then on, which is the order they are kept and written back in. What is kept is a copy,
/// held with the open's trees: it is counted against the open's `budget` before it is made, and
/// when it would take more than the budget leaves, nothing is kept and the reason is returned
/// (ReadBudget::keptRefusal()).
std::optional<std::string> keep(AnatomicalStructure& owner, Properties& metadata, MetadataFile file,
                                const std::string& fileName, PropertiesIO::ReadBudget& budget);

/// The parts of what the owner keeps unread that an export to an archive leaves out, named as
/// its open named them: all of what a container file's open kept, and of what an archive's
/// open kept, what the metadata file it is written to has no place for.
std::vector<std::string> leftOut(const AnatomicalStructure& owner, MetadataFile file);

/// What of the owner's kept content a container file's sub-tree of the owner, as its writer
/// filled it, takes back, when the owner kept it of an archive: the parameters and groups of
/// names that the sub-tree's reader does not read as its own ("Matrix", a group "deformation_a")
/// and its writer did not write, with the rest in `left`, named as the archive's open named it.
/// None when the owner kept it of a container file, which takes all of it back.
std::optional<Properties> forContainerFile(const AnatomicalStructure& owner, bool isCollection, const Properties& level,
                                           std::vector<std::string>& left);

/// Writes into a metadata file that the export filled what the owner kept unread of an
/// archive's metadata file and this one holds; the parameters kept follow the export's own, in
/// the order they were read.
void writeBack(const AnatomicalStructure& owner, MetadataFile file, Properties& metadata);
}    // namespace ArchiveKeptContent
}    // namespace Revududu
