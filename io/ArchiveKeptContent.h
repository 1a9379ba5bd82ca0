#pragma once

#include "io/UnreadContent.h"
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
/// (AnatomicalStructure::unreadContent()): each member as the JSON it is, at its level of the
/// file (PropertiesKeptJson.h), and each item of "@children" that nothing reads as the JSON it
/// is, with the group it came before. An export to an archive writes it back into the metadata
/// file it came from, members after the format's own in the order read and items where they
/// stood among the groups, so that zipfile and json read it as they read it before. A save to a
/// container file keeps it whole, in a group (detail::archiveContentGroup) of the collection's
/// or the structure's sub-tree, which the file's open keeps again as content it does not read
/// and an export to an archive writes back from there alike. Content kept from a container file
/// otherwise stays out of an archive, whose export names it.
namespace ArchiveKeptContent
{
/// Keeps in the owner what its metadata file holds and the import does not read, as `schema`
/// says (ArchiveMetadataSchema::Level::unread()), and warns of each part, named after the file
/// ("<archive>/L1/metadata.json: member \"peerNote\": kept unread, and written back when
/// saved"). What is kept is a copy, held with the open's trees: it is counted against the open's
/// `budget` before it is made, and when it would take more than the budget leaves, nothing is
/// kept and the reason is returned (ReadBudget::keptRefusal()).
std::optional<std::string> keep(AnatomicalStructure& owner, const Properties& metadata,
                                const ASCRevududuFileUtils::detail::UnreadSchema& schema, const std::string& fileName,
                                PropertiesIO::ReadBudget& budget);

/// Writes into a metadata file that the export filled what the owner keeps of an archive's
/// metadata file, and appends to `left` what it cannot write there, named as the open named it
/// ("member \"name\"", which the format writes itself; "member \"a\" of \"Meshes/m\"", whose
/// mesh the structure no longer holds), and all else the owner keeps unread of a container file.
void writeBack(const AnatomicalStructure& owner, Properties& metadata, std::vector<std::string>& left);

/// What of the owner's kept content a container file's sub-tree of the owner takes, when the
/// owner kept it of an archive: all of it, as one group its reader does not read. None when the
/// owner kept it of a container file, which takes all of it back as it is.
std::optional<Properties> forContainerFile(const AnatomicalStructure& owner);
}    // namespace ArchiveKeptContent
}    // namespace Revududu
