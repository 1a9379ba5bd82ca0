#include "io/ArchiveRootMetadata.h"

#include "platform/core/Log.h"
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

/// A tree read, with the text it came from and the memory its read counted.
struct Kept
{
    std::string text;
    std::shared_ptr<Properties> tree;
    std::size_t bytesTaken = 0;
};

struct KeptSlot
{
    std::mutex mutex;
    Kept kept;
};

KeptSlot& slot()
{
    static KeptSlot one;
    return one;
}

/// What read() kept, taken out of the slot, when the file at `path` holds the text it came
/// from; else nothing.
Kept takeKeptFor(const std::string& path)
{
    KeptSlot& kept = slot();
    const std::lock_guard lock(kept.mutex);
    std::error_code error;
    if (!kept.kept.tree || std::filesystem::file_size(path, error) != kept.kept.text.size() || error)
        return {};
    std::ifstream file(path, std::ios::binary);
    std::string text(kept.kept.text.size(), '\0');
    if (!file.read(text.data(), std::streamsize(text.size())) || text != kept.kept.text)
        return {};
    return std::exchange(kept.kept, Kept());
}
}    // namespace

Utils::Expected<std::shared_ptr<const Properties>, std::string> read(std::string_view text)
{
    ++treesReadOnThread;
    PropertiesIO::ReadBudget budget;
    Utils::Expected<Properties, std::string> tree = PropertiesIO::readJSON(text, budget);
    KeptSlot& kept = slot();
    const std::lock_guard lock(kept.mutex);
    kept.kept = Kept();
    if (!tree)
        return tree.error();
    kept.kept = Kept{std::string(text), std::make_shared<Properties>(std::move(tree).value()), budget.taken()};
    return std::shared_ptr<const Properties>(kept.kept.tree);
}

std::shared_ptr<Properties> load(const std::string& path, PropertiesIO::ReadBudget& budget)
{
    if (Kept kept = takeKeptFor(path); kept.tree)
    {
        // Counted as if read here: the trees the open reads after it share the budget.
        budget.addText(kept.text.size());
        if (budget.take(kept.bytesTaken))
            return kept.tree;
        Log::log(Log::Error, "Core.PropertiesIO", "Cannot read " + path + ": " + budget.refusal());
        return nullptr;
    }
    ++treesReadOnThread;
    std::optional<Properties> tree = PropertiesIO::loadFromJSON(path, budget);
    return tree ? std::make_shared<Properties>(std::move(*tree)) : nullptr;
}

std::uint64_t treesRead()
{
    return treesReadOnThread;
}
}    // namespace Revududu::ArchiveRootMetadata
