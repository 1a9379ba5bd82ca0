#include "io/ArchiveRootMetadata.h"

#include "platform/core/PropertiesIO.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <utility>

namespace Revududu::ArchiveRootMetadata
{
namespace
{
thread_local std::uint64_t treesReadOnThread = 0;

struct KeptTree
{
    std::mutex mutex;
    std::string text;
    std::shared_ptr<const Properties> tree;
};

KeptTree& kept()
{
    static KeptTree slot;
    return slot;
}

/// The kept tree, taken out of the slot, when the file at `path` holds the text it came from.
std::shared_ptr<const Properties> takeKeptFor(const std::string& path)
{
    KeptTree& slot = kept();
    const std::lock_guard lock(slot.mutex);
    std::error_code error;
    if (!slot.tree || std::filesystem::file_size(path, error) != slot.text.size() || error)
        return nullptr;
    std::ifstream file(path, std::ios::binary);
    std::string text(slot.text.size(), '\0');
    if (!file.read(text.data(), std::streamsize(text.size())) || text != slot.text)
        return nullptr;
    slot.text = std::string();
    return std::exchange(slot.tree, nullptr);
}
}    // namespace

Utils::Expected<std::shared_ptr<const Properties>, std::string> read(std::string_view text)
{
    ++treesReadOnThread;
    Utils::Expected<Properties, std::string> tree = PropertiesIO::readJSON(text);
    KeptTree& slot = kept();
    const std::lock_guard lock(slot.mutex);
    slot.tree.reset();
    slot.text.clear();
    if (!tree)
        return tree.error();
    slot.tree = std::make_shared<const Properties>(std::move(tree).value());
    slot.text = text;
    return slot.tree;
}

std::shared_ptr<const Properties> load(const std::string& path)
{
    if (std::shared_ptr<const Properties> tree = takeKeptFor(path))
        return tree;
    ++treesReadOnThread;
    std::optional<Properties> tree = PropertiesIO::loadFromJSON(path);
    return tree ? std::make_shared<const Properties>(std::move(*tree)) : nullptr;
}

std::uint64_t treesRead()
{
    return treesReadOnThread;
}
}    // namespace Revududu::ArchiveRootMetadata
