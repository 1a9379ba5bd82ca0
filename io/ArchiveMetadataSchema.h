#pragma once

#include "io/UnreadContent.h"
#include "platform/core/PropertiesIO.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace Revududu
{
class AnatomicalStructure;

/// What the import of a collection archive reads of its metadata files, level by level, as the
/// JSON reader takes it (PropertiesIO::MemberSchema): every other member, a peer's or a later
/// version's, is kept as the JSON it is (PropertiesKeptJson.h), and so is every item of
/// "@children" of a name read before in its object. Of the root metadata it reads "version",
/// "name", "matrixToWorld", "serializationID", "asOrder", "filesLeftOut", and the groups
/// "Attributes" and "DataComponents" whole; of a structure's, "matrixToWorld",
/// "serializationID", each group of "Meshes" and "Images" ("name", the groups "Attributes",
/// "DataComponents" and for image sets "ElementwiseDataComponents" whole, and what
/// ArchiveObjectMetadata reads), and "Configuration" (its group "attributes" whole, and of its
/// group "parameters" the parameters and groups the structure's configuration writes, and their
/// "@meta"). "@name" and "@children" are read where the export writes them, below the root.
namespace ArchiveMetadataSchema
{
/// One level: an object of a metadata file.
class Level : public PropertiesIO::MemberSchema
{
public:
    /// With `named`, the level is a group, which "@name" names.
    explicit Level(bool named);
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    Decision member(std::string_view name, bool object) const override;

    /// Reads members of these names whose values are no objects.
    void read(std::initializer_list<std::string_view> names);
    void read(std::string name) { m_read.insert(std::move(name)); }
    /// Reads the group of that name as walked by `inner`, or whole when null.
    void group(std::string name, const Level* inner) { m_groups.emplace(std::move(name), inner); }
    /// Walks every other group by `inner` (the groups of "Meshes", one per key).
    void anyGroup(const Level* inner) { m_anyGroup = inner; }

    /// What ASCRevududuFileUtils::detail::collectUnread() takes for the same reading: what the
    /// JSON reader kept, and later groups of a name read.
    const ASCRevududuFileUtils::detail::UnreadSchema& unread() const { return m_unread; }

private:
    std::set<std::string, std::less<>> m_read;
    std::map<std::string, const Level*, std::less<>> m_groups;
    const Level* m_anyGroup = nullptr;
    ASCRevududuFileUtils::detail::UnreadSchema m_unread;
};

/// The root metadata's.
const Level& root();

/// A structure folder's metadata, for a structure of that type (none when no plug-in makes one:
/// its configuration's parameters are then read whole).
class StructureLevels
{
public:
    explicit StructureLevels(const AnatomicalStructure* prototype);
    StructureLevels(const StructureLevels&) = delete;
    StructureLevels& operator=(const StructureLevels&) = delete;

    const Level& root() const { return m_root; }

private:
    Level m_root{false};
    Level m_meshes{true};
    Level m_mesh{true};
    Level m_images{true};
    Level m_image{true};
    Level m_configuration{true};
    Level m_parameters{true};
};

/// The prototype of the type a structure's metadata text gives in its "serializationID", if a
/// plug-in makes that type; null otherwise, or when the text gives none.
const AnatomicalStructure* prototypeOf(std::string_view metadataText);
}    // namespace ArchiveMetadataSchema
}    // namespace Revududu
