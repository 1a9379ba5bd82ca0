#include "platform/algo/FileLoader.h"

#include "platform/algo/FactoryRegistry.h"
#include "platform/algo/IoAlgorithm.h"

#include <fmt/format.h>

#include <filesystem>
#include <memory>

namespace Revududu::IO
{
std::optional<OwningDataList> FileLoader::load(const std::string& path, int flags)
{
    static_cast<void>(flags);
    const auto fail = [&](std::string reason) -> std::optional<OwningDataList> {
        m_errorMessage = fmt::format("cannot open {}: {}", path, reason);
        return std::nullopt;
    };
    m_errorMessage.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return fail("no such file");
    const std::vector<const AlgorithmFactory::Descriptor*> loaders =
        FactoryRegistry::get().compatibleIoDescriptors(path);
    if (loaders.empty())
    {
        const std::string extension = std::filesystem::path(path).extension().string();
        return fail(fmt::format("no loader for {} yet", extension.empty() ? std::string("files without an extension")
                                                                          : fmt::format("\"{}\" files", extension)));
    }
    const AlgorithmFactory::Descriptor& loader = *loaders.front();
    std::unique_ptr<Algorithm> created = loader.creator(DataList());
    auto* reader = dynamic_cast<IoAlgorithm*>(created.get());
    if (!reader)
        return fail(fmt::format("the loader {} could not be created", loader.identifier));
    reader->setLocation(path);
    reader->compute();
    if (reader->status() != Algorithm::Success)
        return fail(fmt::format("the loader {} failed with status {}", loader.identifier, reader->status()));
    OwningDataList read = reader->takeOutput();
    if (read.empty())
        return fail(fmt::format("the loader {} read nothing", loader.identifier));
    return read;
}
}    // namespace Revududu::IO
