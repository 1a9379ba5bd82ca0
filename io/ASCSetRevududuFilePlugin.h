#pragma once

#include "platform/algo/RevududuFilePlugin.h"

#include <cstdint>

namespace Revududu
{
/// Stores an ASCSet as one block (type 628004) of the host's container file: the block's body
/// is one nested container file whose data list holds the set's collections, each written by
/// its own plug-in, and whose file properties hold "Version" and
/// "NAnatomicalStructureCollections". The set's data components are the host's business, as
/// for any element; its focus and 2-D flag are not stored (a loaded set is 3-D).
///
/// Messages go to the category "RivizedPlugin.ASCSetRevududuFilePlugin".
class ASCSetRevududuFilePlugin : public RevududuFilePlugin
{
public:
    static constexpr std::uint32_t blockType = 628004;
    /// The block version written and supported.
    static constexpr std::int32_t version = 0;

    ASCSetRevududuFilePlugin();

    /// A new empty 3-D ASCSet for 628004; null for any other type.
    Data* loadInstance(std::uint32_t type, std::uint32_t reserved) override;
    /// 628004 for an ASCSet (or a type derived from it); 0 otherwise.
    std::uint32_t saveType(const Data* data) override;
    /// Appends the collections of the nested file that starts at the stream's position, in
    /// order, and leaves the stream right after it; other elements are dropped, and so are
    /// collections the count announces beyond the block's elements: both are reported to the
    /// file being read (RevududuFile::reportDroppedPart). Parameters and groups of the nested
    /// file's properties that nothing reads are kept in the set's unreadContent(), with a warning
    /// naming each. False only when the nested file or its properties cannot be read, or for an
    /// element that is not an ASCSet.
    bool load(std::uint32_t type, Data* data, std::istream& in, Progress* progress) override;
    /// Writes the nested file, the set's unread content back among its properties; false, with
    /// nothing written, when it cannot be encoded (logged) and for an element that is not an
    /// ASCSet.
    bool save(const Data* data, std::ostream& out, Progress* progress) override;
    /// What the set keeps unread ("set \"name\": " and each part), then what each of its
    /// collections keeps (ASCRevududuFileUtils::keptUnreadParts).
    std::vector<std::string> keptUnreadParts(const Data* data) const override;
};
}    // namespace Revududu
