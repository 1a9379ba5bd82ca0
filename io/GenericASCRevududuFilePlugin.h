#pragma once

#include "platform/algo/RevududuFilePlugin.h"

#include <cstdint>

namespace Revududu
{
/// Stores a GenericASC as one block of the host's container file: the block's body is one
/// nested container file whose data list holds the collection's image sets, meshes, point
/// clouds, graphs and displacement fields, and whose file properties hold "Version",
/// "NAnatomicalStructures", the marker "ASCDisplayOptionsVersionForUpgrade", the collection's
/// own sub-tree (in the root) and one sub-tree "as_" + i per structure, with its "Identifier"
/// (see ASCRevududuFileUtils for the sub-tree).
///
/// Blocks of type 624004 are written; 626004 is read as well. Messages go to the category
/// "AnatomicalPlugin.AnatomicalStructureFactory".
class GenericASCRevududuFilePlugin : public RevududuFilePlugin
{
public:
    /// Read, never written.
    static constexpr std::uint32_t acceptedBlockType = 626004;
    static constexpr std::uint32_t blockType = 624004;
    /// The block version written and supported.
    static constexpr std::int32_t version = 0;

    GenericASCRevududuFilePlugin();

    /// A new empty 3-D GenericASC for either block type; null for any other.
    Data* loadInstance(std::uint32_t type, std::uint32_t reserved) override;
    /// 624004 for a GenericASC (or a type derived from it); 0 otherwise.
    std::uint32_t saveType(const Data* data) override;
    /// Fills the collection from the nested file that starts at the stream's position and
    /// leaves the stream right after it. Structures that cannot be made or read are skipped
    /// with a message; false only when the nested file or its properties cannot be read, when
    /// it announces no structure count, or for an element that is not a GenericASC. What the
    /// block holds and the collection goes without is reported to the file being read
    /// (RevududuFile::reportDroppedPart): skipped structures, with their objects, structure
    /// groups that the count leaves out and structures it announces without a group, parts of
    /// the structures that cannot be read, and elements of the block that nothing read refers to.
    /// Blocks of types no plug-in reads are kept instead (unreadElements()), with a warning; an
    /// entry that names one is read as one naming an object of another kind, with a warning.
    bool load(std::uint32_t type, Data* data, std::istream& in, Progress* progress) override;
    /// Writes the nested file, the collection's unread elements after its objects; false, with
    /// nothing written, when it cannot be encoded (logged) and for an element that is not a
    /// GenericASC.
    bool save(const Data* data, std::ostream& out, Progress* progress) override;
    /// After the host restored the components: adopts display options stored under the older
    /// name "SpineDataDisplayOptions", upgrades the display options of blocks written before
    /// the marker existed (or whose options are older) and removes the marker.
    bool loadCustomProperties(Data* data, const Properties* properties) override;
    /// What the collection and its structures keep unread (ASCRevududuFileUtils::keptUnreadParts).
    std::vector<std::string> keptUnreadParts(const Data* data) const override;
};
}    // namespace Revududu
