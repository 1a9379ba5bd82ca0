#include "io/ArchiveKeptContent.h"

#include "io/ASCIoAlgorithm.h"
#include "io/ASCRevududuFileUtils.h"
#include "io/UnreadContent.h"
#include "model/AnatomicalStructure.h"
#include "platform/core/PropertiesMemory.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace Revududu::ArchiveKeptContent
{
namespace
{
using ASCRevududuFileUtils::detail::KnownNames;
using ASCRevududuFileUtils::detail::LevelNames;
using ASCRevududuFileUtils::detail::UnreadSchema;

/// Marks a kept tree as kept from an archive's metadata file, as only that goes back into one:
/// what a container file's open keeps is of that file's layout.
constexpr const char* keptFromArchive = "archive metadata";

constexpr std::array<std::string_view, 6> rootParametersRead{"version",         "name",    "matrixToWorld",
                                                             "serializationID", "asOrder", ASCIoAlgorithm::filesLeftOutName};
// "filesLeftOut" only when the export leaves files out.
constexpr std::array<std::string_view, 5> rootParametersWritten{"version", "name", "matrixToWorld", "serializationID",
                                                                "asOrder"};
constexpr std::array<std::string_view, 2> rootGroupsRead{"Attributes", "DataComponents"};
constexpr std::array<std::string_view, 2> structureParameters{"matrixToWorld", "serializationID"};
constexpr std::array<std::string_view, 3> structureGroupsRead{"Meshes", "Images", "Configuration"};

template <std::size_t size>
bool among(const std::array<std::string_view, size>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

/// The import reads the groups it reads whole, and nothing inside them is kept.
UnreadSchema schemaOf(MetadataFile file)
{
    return {[file](const Properties&) {
        const bool root = file == MetadataFile::Root;
        return KnownNames{
            [root](const std::string& name) {
                return root ? among(rootParametersRead, name) : among(structureParameters, name);
            },
            [root](const std::string& name) -> std::optional<const UnreadSchema*> {
                if (root ? among(rootGroupsRead, name) : among(structureGroupsRead, name))
                    return nullptr;
                return std::nullopt;
            }};
    }};
}

/// A kept group stands where it stood among the format's groups, and its name, if the reader
/// reads one, is a later group's, which it passes over.
LevelNames namesOf(MetadataFile file)
{
    const auto anyGroup = [](const std::string&) { return false; };
    if (file == MetadataFile::Root)
        return {[](const std::string& name) { return among(rootParametersRead, name); },
                [](const std::string& name) { return among(rootParametersWritten, name); }, anyGroup};
    const auto structure = [](const std::string& name) { return among(structureParameters, name); };
    return {structure, structure, anyGroup};
}

bool isFromArchive(const Properties& kept)
{
    return kept.name() == keptFromArchive;
}

/// What keeping the parts of the metadata that the import does not read takes at most, as
/// collectUnread() keeps them: a copy of each, and its name among the parts warned of; for a
/// group besides, the tree that holds it among the kept groups, with the name of the group that
/// followed it, and its name among the names seen. The import reads the groups it reads whole:
/// only the metadata's own level is kept from.
std::size_t keptBytes(const Properties& metadata, MetadataFile file)
{
    using namespace PropertiesMemory;
    // The name of the part, such as "attributes of parameter \"a\"".
    const auto part = [](const std::string& name) { return element(sizeof(std::string)) + text(name.size() + 32); };
    const KnownNames known = schemaOf(file).known(metadata);
    std::size_t bytes = 0;
    for (const Properties::Attribute& a : metadata.attributes())
        bytes += attribute(a.name.size(), a.value.size());
    std::size_t parameterParts = 0;
    const std::size_t parameters = ofParameters(metadata, [&](const std::string& name) {
        const bool kept = !known.parameter(name) || !metadata.paramAttributes(name).empty();
        parameterParts += kept ? part(name) : 0;
        return kept;
    });
    bytes += parameters + parameterParts;
    // A group of a name the import reads is kept when an earlier one has that name.
    std::set<std::string_view> seenRead;
    for (const Properties* group : metadata.subPropertiesList())
    {
        const std::string& name = group->name();
        if (known.group(name) && seenRead.insert(name).second)
            continue;
        const std::size_t copy = block(sizeof(Properties)) + text(name.size()) + of(*group);
        // Its place among the holders and in their index (one name), and its one group.
        const std::size_t holder = block(sizeof(Properties)) + 2 * element(sizeof(Properties*)) +
                                   block(sizeof(Properties*)) + block(sizeof(Properties::Attribute)) + text(name.size());
        const std::size_t seen = block(4 * sizeof(void*) + sizeof(std::string)) + text(name.size());
        bytes += copy + holder + seen + part(name) + element(sizeof(Properties*));
    }
    // The trees that hold the parameters, the attributes of parameters and the groups.
    return bytes > 0 ? bytes + 3 * subTree(32) : 0;
}
}    // namespace

std::optional<std::string> keep(AnatomicalStructure& owner, Properties& metadata, MetadataFile file,
                                const std::string& fileName, PropertiesIO::ReadBudget& budget)
{
    if (!budget.take(keptBytes(metadata, file)))
        return budget.keptRefusal();
    metadata.listParametersInOrderSet();
    std::vector<std::string> parts;
    Properties kept = ASCRevududuFileUtils::detail::collectUnread(metadata, schemaOf(file), parts);
    if (parts.empty())
        return std::nullopt;
    kept.listParametersInOrderSet();
    kept.setName(keptFromArchive);
    owner.unreadContent() = std::move(kept);
    ASCRevududuFileUtils::detail::warnKept(ASCIoAlgorithm::logCategory, fileName + ": ", parts);
    return std::nullopt;
}

std::vector<std::string> leftOut(const AnatomicalStructure& owner, MetadataFile file)
{
    if (!isFromArchive(owner.unreadContent()))
        return ASCRevududuFileUtils::detail::unreadParts(owner.unreadContent());
    std::vector<std::string> left;
    static_cast<void>(ASCRevududuFileUtils::detail::unreadForLevel(owner.unreadContent(), namesOf(file), left));
    return left;
}

std::optional<Properties> forContainerFile(const AnatomicalStructure& owner, bool isCollection, const Properties& level,
                                           std::vector<std::string>& left)
{
    if (!isFromArchive(owner.unreadContent()))
        return std::nullopt;
    const LevelNames reads = ASCRevududuFileUtils::detail::subTreeNames(owner, isCollection);
    const LevelNames names{[&](const std::string& name) { return reads.read(name) || level.hasParam(name); },
                           [&](const std::string& name) { return level.hasParam(name); }, reads.groupRead};
    return ASCRevududuFileUtils::detail::unreadForLevel(owner.unreadContent(), names, left);
}

void writeBack(const AnatomicalStructure& owner, MetadataFile file, Properties& metadata)
{
    if (!isFromArchive(owner.unreadContent()))
        return;
    // Listed by name, the kept parameters would lose the order the file gave them.
    metadata.listParametersInOrderSet();
    std::vector<std::string> left;
    ASCRevududuFileUtils::detail::restoreUnread(
        ASCRevududuFileUtils::detail::unreadForLevel(owner.unreadContent(), namesOf(file), left), metadata);
}
}    // namespace Revududu::ArchiveKeptContent
