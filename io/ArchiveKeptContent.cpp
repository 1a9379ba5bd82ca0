#include "io/ArchiveKeptContent.h"

#include "io/ASCIoAlgorithm.h"
#include "model/AnatomicalStructure.h"
#include "platform/core/PropertiesKeptJson.h"
#include "platform/core/PropertiesMemory.h"

#include <fmt/format.h>

#include <string_view>

namespace Revududu::ArchiveKeptContent
{
namespace
{
namespace detail = ASCRevududuFileUtils::detail;

/// Marks a kept tree as kept from an archive's metadata file, as only that goes back into one:
/// what a container file's open keeps is of that file's layout.
constexpr const char* keptFromArchive = detail::archiveContentGroup;

bool isFromArchive(const Properties& kept)
{
    return kept.name() == keptFromArchive;
}
}    // namespace

std::optional<std::string> keep(AnatomicalStructure& owner, const Properties& metadata,
                                const detail::UnreadSchema& schema, const std::string& fileName,
                                PropertiesIO::ReadBudget& budget)
{
    // With the name of what it keeps.
    const std::size_t bytes = detail::collectUnreadBytes(metadata, schema) +
                              PropertiesMemory::text(std::string_view(keptFromArchive).size());
    if (!budget.take(bytes))
        return budget.keptRefusal();
    std::vector<std::string> parts;
    Properties kept = detail::collectUnread(metadata, schema, parts);
    if (parts.empty())
        return std::nullopt;
    kept.setName(keptFromArchive);
    owner.unreadContent() = std::move(kept);
    detail::warnKept(ASCIoAlgorithm::logCategory, fileName + ": ", parts);
    return std::nullopt;
}

void writeBack(const AnatomicalStructure& owner, Properties& metadata, std::vector<std::string>& left)
{
    const Properties& kept = owner.unreadContent();
    const Properties* ofArchive = &kept;
    if (!isFromArchive(kept))
    {
        const std::string archiveGroup = detail::archiveContentGroup;
        const std::vector<std::string> ofContainer = detail::unreadParts(kept, &archiveGroup);
        left.insert(left.end(), ofContainer.begin(), ofContainer.end());
        ofArchive = detail::keptGroup(kept, archiveGroup);
        if (!ofArchive)
            return;
    }
    detail::restoreUnread(*ofArchive, metadata, true, &left);
    PropertiesIO::KeptJson::dropUnwritable(metadata, [&left](const std::string& path, const std::string& part,
                                                             const std::string&) {
        left.push_back(path.empty() ? part : fmt::format("{} of \"{}\"", part, path));
    });
}

std::optional<Properties> forContainerFile(const AnatomicalStructure& owner)
{
    if (!isFromArchive(owner.unreadContent()))
        return std::nullopt;
    return detail::keptAsGroup(owner.unreadContent(), detail::archiveContentGroup);
}
}    // namespace Revududu::ArchiveKeptContent
