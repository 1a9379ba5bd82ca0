#include "io/ASCIoAlgorithm.h"

#include "io/ArchiveKeptContent.h"
#include "io/ArchiveMetadataSchema.h"
#include "io/ArchivePathComponent.h"
#include "io/ArchiveRootMetadata.h"
#include "io/CollectionFileVersion.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/AnatomicalStructureFactory.h"
#include "platform/algo/NiftiHeader.h"
#include "platform/algo/RevududuFileIoAlgorithm.h"
#include "platform/algo/StlFormat.h"
#include "platform/core/Directory.h"
#include "platform/core/Filesystem.h"
#include "platform/core/GroupedWarnings.h"
#include "platform/core/Log.h"
#include "platform/core/ProgressCounter.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/String.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/ZipArchive.h"

#include <Eigen/Core>
#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace Revududu
{
namespace
{
using Filesystem::Directory;
using Filesystem::Path;

/// Why an entry is refused from its first bytes and its size, before it is inflated: a mesh
/// or image file that the STL or NIfTI reader would refuse from them, so that a small archive
/// whose entry inflates to a gibibyte of zeros costs no more than its first bytes.
///
/// An image entry that is a gzip stream, which the NIfTI reader tells by its first two bytes, is
/// extracted as it is: the reader inflates it, held to the archive's bounds (readObjects()).
std::string archiveEntryRefusal(const std::string& name, ByteBufferView head, std::uint64_t size)
{
    std::string error;
    if (name.ends_with(".stl") && !StlFormat::mayBeStl(head, size, error))
        return "it is no STL file: " + error;
    const bool gzipStream = head.size() >= 2 && head.data()[0] == 0x1f && head.data()[1] == 0x8b;
    if (!name.ends_with(".nii") || gzipStream)
        return {};
    NiftiHeader header;
    if (std::string refusal = NiftiHeader::parse(head.data(), head.size(), header); !refusal.empty())
        return "it is no NIfTI-1 file: " + refusal;
    return {};
}
}    // namespace

std::string ASCIoAlgorithm::archivePathOf(const Path& extracted) const
{
    std::string root = m_extractionRoot.string();
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    const std::string& text = extracted.string();
    if (root.empty() || text.size() <= root.size() + 1 || text.compare(0, root.size(), root) != 0 ||
        text[root.size()] != '/')
        return text;
    return location() + text.substr(root.size());
}

void ASCIoAlgorithm::readBrx()
{
    Progress::Task task(progress(), 1, "Importing ASC...");
    RevududuFileIoAlgorithm reader;
    reader.setLocation(location());
    reader.setProgress(progress());
    reader.setRecoverReadable(recoverReadable());
    reader.compute();
    m_dropped = reader.droppedOnRead();
    m_failed = reader.status() != Success;
    if (m_failed)
        return;
    OwningDataList output = reader.takeOutput();
    // The file holds the one collection, beside empty slots at most.
    const std::vector<Data*> elements = output.dataListView().getAll<Data>();
    auto* collection = elements.size() == 1 ? dynamic_cast<AnatomicalStructureCollection*>(elements[0]) : nullptr;
    if (!collection)
    {
        m_failed = true;
        return;
    }
    for (std::unique_ptr<Data>& element : output.elements())
        if (element.get() == collection)
            static_cast<void>(element.release());
    task.incrementStep();
    m_importResult.reset(collection);
}

void ASCIoAlgorithm::readZip()
{
    Progress::Task task(progress(), 5, "Importing ASC...");
    Filesystem::TemporaryDirectory extraction(Path(), Filesystem::TemporaryDirectory::RemoveOnDestruction);
    if (!extraction.isValid())
        return;
    extraction.reportRemovalTo(progress());
    m_damage.reset(recoverReadable());
    m_readBudget = PropertiesIO::ReadBudget();
    m_folderIdentifiers.clear();
    const Compression::zip::ZipArchive archive(location(), Compression::zip::ZipArchive::OpenExisting);
    if (!archive.isOpen())
    {
        Log::error(logCategory, "Cannot open " + location() + ": it is no readable zip archive (" +
                                    archive.openError() + ")");
        return;
    }
    m_entriesNotExtracted.clear();
    // The archive logs why it cannot be extracted, naming an unsafe, repeated or oversized entry,
    // or one whose local header names it otherwise. An entry that its reader would refuse, or that
    // does not inflate, is left for the step that reads it to answer as for a file it cannot read;
    // so is one that inflates past its own bounds, or is named otherwise, when the import recovers
    // what it can: it is left out before it is inflated further. No step answers for an entry
    // that the import does not read: recovering, it is named among what is left out here.
    const auto reads = [this](const std::string& name) { return readsEntry(name); };
    const auto leftOut = [this](const std::string& name, const std::string& why,
                                Compression::zip::Error::Code kind) {
        const bool damaged = kind == Compression::zip::Error::TooLarge ||
                             kind == Compression::zip::Error::InconsistentEntry;
        if (damaged && !recoverReadable())
            return false;
        m_entriesNotExtracted.emplace(name, why);
        if (damaged && !readsEntry(name))
            static_cast<void>(m_damage.unreadable("entry \"" + name + "\"", why,
                                                  "Refusing to extract entry \"" + name + "\" of zip archive " +
                                                      location() + ": " + why));
        return true;
    };
    if (!archive.extractAll(extraction.path().string(), extractionLimits(), reads, archiveEntryRefusal, leftOut,
                            progress()))
        return;
    // Tests interrupt an open here, its whole extraction on disk.
    Filesystem::pauseWhenAsked("RIVIZED_OPEN_PAUSE_SECONDS");
    m_extractionRoot = extraction.path();
    const struct ExtractionEnd
    {
        Path& root;
        ~ExtractionEnd() { root = Path(); }
    } extractionEnd{m_extractionRoot};

    // A cancelled import is a failed one, whatever the last step gave.
    const auto stopped = [&task, this] {
        if (task.wasCanceled())
            m_failed = true;
        return m_failed;
    };
    m_failed = false;
    if (stopped())
        return;
    task.incrementStep();

    // What the metadata files hold and nothing reads is named for the first few files, and
    // counted for the rest.
    const GroupedWarnings keptUnread;
    std::vector<std::string> folderNames;
    std::unique_ptr<AnatomicalStructureCollection> collection = readGlobalMetadata(extraction.path(), folderNames);
    if (!collection || stopped())
        return;
    task.incrementStep();

    std::vector<Path> folders = scanAsSubFolders(extraction.path(), folderNames);
    std::map<std::string, Properties> metadata;
    if (!readASMetadata(folders, *collection, metadata) || stopped())
        return;
    task.incrementStep();
    if (!readMeshes(folders, metadata, *collection) || stopped())
        return;
    task.incrementStep();
    if (!readImages(folders, metadata, *collection) || stopped())
        return;
    task.incrementStep();
    m_damage.warnOfMissing();
    m_dropped = m_damage.dropped();
    m_importResult = std::move(collection);
}

bool ASCIoAlgorithm::readsEntry(const std::string& name) const
{
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos)
        return name == "metadata.json";
    const std::string_view file = std::string_view(name).substr(slash + 1);
    // Structure folders lie at the top; what lies deeper is no part of a structure.
    if (file.find('/') != std::string_view::npos)
        return false;
    const auto endsWith = [file](std::string_view suffix) {
        return file.size() > suffix.size() && file.substr(file.size() - suffix.size()) == suffix;
    };
    return file == "metadata.json" || (includeMeshes.value() && endsWith(".stl")) ||
           (includeImages.value() && (endsWith(".nii") || endsWith(".labels.txt")));
}

std::unique_ptr<AnatomicalStructureCollection> ASCIoAlgorithm::readGlobalMetadata(const Path& root,
                                                                                  std::vector<std::string>& folderNames)
{
    const Path file = root / "metadata.json";
    const auto refuse = [this, &file](const std::string& cause) {
        m_failed = true;
        m_damage.refuse("Issue reading global metadata: " + archivePathOf(file), cause);
        return nullptr;
    };
    std::shared_ptr<Properties> metadata;
    std::string unloaded;
    PropertiesIO::JsonReading reading;
    if (!m_damage.readHoldingErrors(file.string(), unloaded, [&] {
            return (metadata = ArchiveRootMetadata::load(file.string(), m_readBudget, reading)) != nullptr;
        }))
        return refuse("it cannot be read: " + unloaded);
    warnPassedOver(reading, file);
    if (!isFileVersionCompatible(*metadata))
        return refuse("it does not give the version \"1.0\" that this reader reads");
    std::string serializationID;
    if (!metadata->param("serializationID", serializationID))
        return refuse("it gives no \"serializationID\"");
    std::unique_ptr<AnatomicalStructure> structure =
        RivizedPlugin::AnatomicalStructureFactory::constructBySerializationID(serializationID);
    if (!dynamic_cast<AnatomicalStructureCollection*>(structure.get()))
        return refuse("its \"serializationID\" \"" + serializationID + "\" is no type of collection that a plug-in makes");
    std::unique_ptr<AnatomicalStructureCollection> collection(
        static_cast<AnatomicalStructureCollection*>(structure.release()));

    if (const Properties* attributes = metadata->subProperties("Attributes"))
        collection->attributes().copyFrom(*attributes);
    if (const Properties* components = metadata->subProperties("DataComponents"))
        collection->components().configure(components);
    Eigen::Matrix4d matrix = collection->matrixToWorld();
    // Taken for the identity, a matrix that cannot be read would move every structure; null
    // and an empty text are a writer's way of giving none.
    const Properties::Value* given = metadata->paramValue("matrixToWorld");
    const bool unset = !given || given->shape == Properties::Value::Shape::Empty ||
                       (given->shape == Properties::Value::Shape::Text && given->text.empty());
    if (!unset && !metadata->param("matrixToWorld", matrix) &&
        !leaveOut("the collection's matrix to world", "its \"matrixToWorld\" in " + archivePathOf(file) +
                                                         " cannot be read",
                  "Issue reading global metadata: " + archivePathOf(file)))
        return nullptr;
    collection->setMatrixToWorld(matrix, true);
    std::string name = collection->name();
    metadata->param("name", name);
    collection->setName(name);
    metadata->param("asOrder", folderNames);
    std::vector<std::string> filesLeftOut;
    m_damage.setFilesLeftOut(metadata->param(filesLeftOutName, filesLeftOut) ? std::optional(filesLeftOut)
                                                                              : std::nullopt);
    if (std::optional<std::string> refusal = ArchiveKeptContent::keep(
            *collection, *metadata, ArchiveMetadataSchema::root().unread(), archivePathOf(file), m_readBudget))
        return refuse(*refusal);
    m_failed = false;
    return collection;
}

std::vector<Path> ASCIoAlgorithm::scanAsSubFolders(const Path& root, const std::vector<std::string>& folderNames)
{
    std::vector<Path> folders;
    std::set<std::string> named;
    std::set<std::string> namedAgain;
    std::vector<std::string> repeated;
    for (const std::string& name : folderNames)
    {
        // A second structure of the identifier would be an empty one, which no export takes.
        if (!named.insert(name).second)
        {
            if (namedAgain.insert(name).second)
                repeated.push_back(name);
            continue;
        }
        // A name that is not one plain component would reach outside the archive's folder, or
        // read the root as a structure: it names no folder of the archive.
        if (const Path folder = root / name; isArchivePathComponent(name) && folder.isDirectory())
            folders.push_back(folder);
        else
            m_damage.missing({}, "structure folder \"" + name +
                                     "\", which the root metadata's \"asOrder\" names: it is missing from the archive");
    }
    if (!repeated.empty())
    {
        for (std::string& name : repeated)
            name = "\"" + name + "\"";
        Log::warning(logCategory,
                     "The root metadata's \"asOrder\" names a folder more than once, which is read once: " +
                         String::joinFirstNamed(repeated));
    }
    // Finder's resource forks are no structure, unless a structure has that identifier.
    const auto unnamed = [&named](const Path& p) {
        return p.isDirectory() && p.filename() != finderFolderName && !named.contains(p.filename());
    };
    for (const Path& folder : Directory(root).scan(unnamed, Directory::ByName))
        folders.push_back(folder);
    return folders;
}

const std::string* ASCIoAlgorithm::whyNotExtracted(const std::string& entry) const
{
    const auto found = m_entriesNotExtracted.find(entry);
    return found == m_entriesNotExtracted.end() ? nullptr : &found->second;
}

bool ASCIoAlgorithm::leaveOut(const std::string& part, const std::string& why, const std::string& error,
                              const std::string& cause)
{
    if (m_damage.unreadable(part, why, error, cause))
        return true;
    m_failed = true;
    return false;
}

std::unique_ptr<AnatomicalStructure> ASCIoAlgorithm::readStructureMetadata(const Path& folder, Properties& tree,
                                                                          std::string& why, std::string& error)
{
    const Path file = folder / "metadata.json";
    error = "Issue reading metadata: " + archivePathOf(file);
    if (const std::string* left = whyNotExtracted(folder.filename() + "/metadata.json"))
    {
        why = "its metadata.json cannot be read: " + *left;
        return nullptr;
    }
    if (!file.isFile())
    {
        why = "it holds no metadata.json";
        error = "No metadata in: " + archivePathOf(folder);
        return nullptr;
    }
    // What it reads of the structure's configuration depends on the structure's type.
    std::optional<Properties> loaded;
    std::optional<ArchiveMetadataSchema::StructureLevels> levels;
    PropertiesIO::JsonReading reading;
    std::string unloaded;
    const auto load = [&] {
        const std::optional<std::string> text = PropertiesIO::loadText(file.string());
        if (!text)
            return false;
        reading.schema = &levels.emplace(ArchiveMetadataSchema::prototypeOf(*text)).root();
        return (loaded = PropertiesIO::loadFromText(*text, file.string(), m_readBudget, reading)).has_value();
    };
    if (!m_damage.readHoldingErrors(file.string(), unloaded, load))
    {
        why = "its metadata.json cannot be read: " + unloaded;
        return nullptr;
    }
    warnPassedOver(reading, file);
    std::string serializationID;
    Eigen::Matrix4d matrix;
    if (!loaded->param("serializationID", serializationID) || !loaded->param("matrixToWorld", matrix))
    {
        why = "its metadata.json gives no \"serializationID\" or no \"matrixToWorld\"";
        return nullptr;
    }
    // Recovering, the factory's errors go with the folder left out, which names the type.
    std::unique_ptr<AnatomicalStructure> structure;
    std::string unmade;
    if (!m_damage.readHoldingErrors(file.string(), unmade, [&] {
            structure = RivizedPlugin::AnatomicalStructureFactory::constructBySerializationID(serializationID);
            return structure != nullptr;
        }))
    {
        why = "its metadata.json gives the type \"" + serializationID + "\", which no plug-in makes";
        return nullptr;
    }
    if (const Properties* configuration = loaded->subProperties("Configuration"))
        structure->configure(configuration);
    structure->setMatrixToWorld(matrix, true);
    if (std::optional<std::string> refusal =
            ArchiveKeptContent::keep(*structure, *loaded, levels->root().unread(), archivePathOf(file), m_readBudget))
    {
        why = *refusal;
        return nullptr;
    }
    tree = std::move(*loaded);
    return structure;
}

void ASCIoAlgorithm::warnPassedOver(const PropertiesIO::JsonReading& reading, const Path& file) const
{
    const std::string owner = archivePathOf(file) + ": ";
    constexpr const char* rest = "members given more than once; the last one of each is read";
    for (const std::string& line : reading.passedOver)
        GroupedWarnings::warn(logCategory, owner, line, rest);
    GroupedWarnings::warnMore(logCategory, owner, reading.passedOverCount - reading.passedOver.size(), rest);
}

bool ASCIoAlgorithm::readASMetadata(std::vector<Path>& folders, AnatomicalStructureCollection& collection,
                                    std::map<std::string, Properties>& metadata)
{
    std::vector<Path> read;
    ProgressCounter reading(progress(), folders.size(), "Reading structure metadata");
    for (const Path& folder : folders)
    {
        reading.add();
        Properties tree;
        std::string why;
        std::string error;
        std::unique_ptr<AnatomicalStructure> structure = readStructureMetadata(folder, tree, why, error);
        if (!structure)
        {
            // The import goes on without the folder, or fails.
            if (leaveOut("structure folder \"" + folder.filename() + "\"", why, error))
                continue;
            return false;
        }
        m_folderIdentifiers.emplace(folder.filename(), structure->identifier());
        collection.addAnatomicalStructure(std::move(structure));
        metadata.emplace(folder.string(), std::move(tree));
        read.push_back(folder);
    }
    folders = std::move(read);
    warnOfSharedIdentifiers(folders);
    return true;
}

void ASCIoAlgorithm::warnOfSharedIdentifiers(const std::vector<Path>& folders) const
{
    std::map<std::string, std::vector<std::string>> foldersOf;
    std::vector<std::string> identifiers;
    for (const Path& folder : folders)
    {
        const std::string& identifier = m_folderIdentifiers.at(folder.filename());
        const auto [named, first] = foldersOf.try_emplace(identifier);
        if (first)
            identifiers.push_back(identifier);
        named->second.push_back("\"" + String::shortenedName(folder.filename()) + "\"");
    }
    std::vector<std::string> shared;
    for (const std::string& identifier : identifiers)
        if (const std::vector<std::string>& named = foldersOf[identifier]; named.size() > 1)
            shared.push_back(fmt::format("\"{}\" by the folders {}", String::shortenedName(identifier),
                                         String::joinedWithAndFirstNamed(named)));
    if (!shared.empty())
        Log::warning(logCategory, "Structure folders give one identifier to several structures, which an export to an "
                                  "archive refuses, as a structure's folder is named by its identifier: " +
                                      String::joinFirstNamed(shared, "; "));
}
}    // namespace Revududu
