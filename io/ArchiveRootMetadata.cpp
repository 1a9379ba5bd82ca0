#include "io/ArchiveRootMetadata.h"

#include "io/ArchiveMetadataSchema.h"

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

/// A tree read, with the text it came from, the memory its read counted and what it passed over.
struct Kept
{
    std::string text;
    std::shared_ptr<Properties> tree;
    std::size_t bytesTaken = 0;
    PropertiesIO::JsonReading reading;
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
    PropertiesIO::JsonReading reading;
    reading.schema = &ArchiveMetadataSchema::root();
    Utils::Expected<Properties, std::string> tree = PropertiesIO::readJSON(text, budget, reading);
    KeptSlot& kept = slot();
    const std::lock_guard lock(kept.mutex);
    kept.kept = Kept();
    if (!tree)
        return tree.error();
    kept.kept = Kept{std::string(text), std::make_shared<Properties>(std::move(tree).value()), budget.taken(),
                     std::move(reading)};
    return std::shared_ptr<const Properties>(kept.kept.tree);
}

std::shared_ptr<Properties> load(const std::string& path, PropertiesIO::ReadBudget& budget,
                                 PropertiesIO::JsonReading& passedOver)
{
    passedOver.schema = &ArchiveMetadataSchema::root();
    if (Kept kept = takeKeptFor(path); kept.tree)
    {
        // Counted as if read here: the trees the open reads after it share the budget.
        budget.addText(kept.text.size());
        if (!budget.take(kept.bytesTaken))
        {
            Log::log(Log::Error, "Core.PropertiesIO", "Cannot read " + path + ": " + budget.refusal());
            return nullptr;
        }
        passedOver = std::move(kept.reading);
        return kept.tree;
    }
    ++treesReadOnThread;
    const std::optional<std::string> text = PropertiesIO::loadText(path);
    if (!text)
        return nullptr;
    std::optional<Properties> tree = PropertiesIO::loadFromText(*text, path, budget, passedOver);
    return tree ? std::make_shared<Properties>(std::move(*tree)) : nullptr;
}

std::uint64_t treesRead()
{
    return treesReadOnThread;
}
}    // namespace Revududu::ArchiveRootMetadata
