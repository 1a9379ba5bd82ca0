#include "io/ASCIoAlgorithm.h"

#include "io/ArchiveObjectMetadata.h"
#include "io/ArchivePathComponent.h"
#include "io/CollectionFileVersion.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/AnatomicalStructureFactory.h"
#include "platform/algo/MeshIoAlgorithm.h"
#include "platform/algo/NiftiHeader.h"
#include "platform/algo/NiftiIoAlgorithm.h"
#include "platform/algo/RevududuFileIoAlgorithm.h"
#include "platform/algo/StlFormat.h"
#include "platform/core/Directory.h"
#include "platform/core/Log.h"
#include "platform/core/ProgressCounter.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/core/ZipArchive.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/Core>

#include <algorithm>
#include <functional>

namespace Revududu
{
namespace
{
using Filesystem::Directory;
using Filesystem::Path;

/// What differs between reading the meshes and reading the image sets of the structure folders.
template <class Object>
struct ObjectFiles;

template <>
struct ObjectFiles<Mesh>
{
    static constexpr const char* extension = "stl";
    static constexpr const char* group = "Meshes";
    static constexpr const char* noun = "mesh";
    static constexpr const char* reading = "Reading meshes";
    static constexpr const char* readError = "Issue reading mesh: ";
    static constexpr const char* missingStructure = "Issue reading mesh. No AS with identifier: ";
    using Reader = MeshIoAlgorithm;
    static std::vector<std::unique_ptr<Mesh>> objects(OwningDataList& output) { return output.extractAll<Mesh>(); }
    static KeyValueStore<std::unique_ptr<Mesh>>& store(AnatomicalStructure& s) { return s.meshes(); }
    static bool configureExtra(Mesh& mesh, const Properties& described)
    {
        return ArchiveObjectMetadata::restoreMesh(mesh, described);
    }
    static std::unique_ptr<Mesh> madeWithoutFile(const Properties&) { return nullptr; }
};

template <>
struct ObjectFiles<SharedImageSet>
{
    static constexpr const char* extension = "nii";
    static constexpr const char* group = "Images";
    static constexpr const char* noun = "image set";
    static constexpr const char* reading = "Reading image sets";
    static constexpr const char* readError = "Issue reading image: ";
    static constexpr const char* missingStructure = "Issue reading image. No AS with identifier: ";
    using Reader = NiftiIoAlgorithm;
    static std::vector<std::unique_ptr<SharedImageSet>> objects(OwningDataList& output)
    {
        return output.extractAll<SharedImageSet>(DataKind::Any);
    }
    static KeyValueStore<std::unique_ptr<SharedImageSet>>& store(AnatomicalStructure& s) { return s.images(); }
    static bool configureExtra(SharedImageSet& images, const Properties& described)
    {
        if (const Properties* group = described.subProperties("ElementwiseDataComponents"))
            images.elementwiseComponents().configure(group);
        ArchiveObjectMetadata::restoreImageSet(images, described);
        return true;
    }
    static std::unique_ptr<SharedImageSet> madeWithoutFile(const Properties& described)
    {
        return ArchiveObjectMetadata::imageSetWithoutFile(described);
    }
};

/// Why an entry is refused from its first bytes and its size, before it is inflated: a mesh
/// or image file that the STL or NIfTI reader would refuse from them, so that a small archive
/// whose entry inflates to a gibibyte of zeros costs no more than its first bytes.
std::string archiveEntryRefusal(const std::string& name, ByteBufferView head, std::uint64_t size)
{
    std::string error;
    if (name.ends_with(".stl") && !StlFormat::mayBeStl(head, size, error))
        return "it is no STL file: " + error;
    // The NIfTI reader also takes a gzip stream, which it tells by its first two bytes.
    const bool gzip = head.size() >= 2 && head.data()[0] == 0x1f && head.data()[1] == 0x8b;
    NiftiHeader header;
    if (name.ends_with(".nii") && !gzip)
        if (std::string refusal = NiftiHeader::parse(head.data(), head.size(), header); !refusal.empty())
            return "it is no NIfTI-1 file: " + refusal;
    return {};
}

/// The files of the folder whose file name passes the test, by name.
std::vector<Path> filesOf(const Path& folder, const std::function<bool(const Path&)>& accept)
{
    return Directory(folder).scan([&accept](const Path& p) { return p.isFile() && accept(p); }, Directory::ByName);
}

/// Reads the objects of one kind from every structure folder into the structure named like
/// the folder, with their names, attributes and data components from the folder's metadata.
/// An object listed in the metadata without its file is damage, and is dropped, unless the
/// archive says that it left out such files on purpose.
template <class Object>
bool readObjects(const std::vector<Path>& folders, const std::map<std::string, Properties>& metadata,
                 AnatomicalStructureCollection& collection, bool& failed,
                 const std::function<std::string(const Path&)>& nameOf, const std::vector<std::string>& filesLeftOut,
                 std::vector<std::string>& dropped, Progress* progress)
{
    using Files = ObjectFiles<Object>;
    const bool leftOutOnPurpose =
        std::find(filesLeftOut.begin(), filesLeftOut.end(), Files::group) != filesLeftOut.end();
    ProgressCounter reading(progress, folders.size(), Files::reading);
    for (const Path& folder : folders)
    {
        reading.add();
        std::vector<std::pair<std::string, std::unique_ptr<Object>>> read;
        for (const Path& file : filesOf(folder, [](const Path& p) { return p.extension() == Files::extension; }))
        {
            typename Files::Reader reader;
            reader.setLocation(file.string());
            reader.setProgress(progress);
            reader.compute();
            OwningDataList output = reader.takeOutput();
            std::vector<std::unique_ptr<Object>> objects = Files::objects(output);
            if (reader.status() != Algorithm::Success || objects.size() != 1)
            {
                failed = true;
                Log::error(ASCIoAlgorithm::logCategory, Files::readError + nameOf(file));
            }
            else
                read.emplace_back(file.fullBaseName(), std::move(objects.front()));
        }
        if (failed)
            return false;

        AnatomicalStructure* structure = collection.anatomicalStructureByIdentifier(folder.filename());
        if (!structure)
        {
            failed = true;
            Log::error(ASCIoAlgorithm::logCategory, Files::missingStructure + folder.filename());
            return false;
        }
        const auto tree = metadata.find(folder.string());
        // The object's group, "<group>/<key>": looked up one name at a time, as a key may hold
        // what a path would take apart.
        const Properties* groups = tree == metadata.end() ? nullptr : tree->second.subProperties(Files::group);
        const auto wasRead = [&read](const std::string& key) {
            return std::any_of(read.begin(), read.end(), [&key](const auto& pair) { return pair.first == key; });
        };
        if (groups)
            for (const Properties* described : groups->subPropertiesList())
                if (!wasRead(described->name()))
                {
                    if (std::unique_ptr<Object> made = Files::madeWithoutFile(*described))
                        read.emplace_back(described->name(), std::move(made));
                    else if (!leftOutOnPurpose)
                        dropped.push_back(std::string(Files::noun) + " \"" + described->name() + "\" of structure \"" +
                                          folder.filename() + "\": its file " +
                                          nameOf(folder / (described->name() + "." + Files::extension)) +
                                          " is missing from the archive");
                }
        for (auto& [key, object] : read)
        {
            Object& stored = *object;
            auto& entry = Files::store(*structure)[key];
            // A refused object is gone, and with it what the metadata would give it.
            if (!(entry = std::move(object)) || !groups)
                continue;
            const Properties* described = groups->subProperties(key);
            if (!described)
                continue;
            std::string name = stored.name();
            described->param("name", name);
            stored.setName(name);
            if (const Properties* attributes = described->subProperties("Attributes"))
                entry.modify([attributes](Properties& a) { a.copyFrom(*attributes); });
            if (const Properties* components = described->subProperties("DataComponents"))
                stored.components().configure(components);
            if (!Files::configureExtra(stored, *described))
            {
                failed = true;
                Log::error(ASCIoAlgorithm::logCategory, "Issue reading metadata: " + nameOf(folder / "metadata.json"));
                return false;
            }
        }
    }
    return true;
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
    const Compression::zip::ZipArchive archive(location(), Compression::zip::ZipArchive::OpenExisting);
    if (!archive.isOpen())
    {
        Log::error(logCategory, "Cannot open " + location() + ": it is no readable zip archive (" +
                                    archive.openError() + ")");
        return;
    }
    // The archive logs why it cannot be extracted, naming an unsafe, repeated or oversized entry,
    // or one that its reader would refuse.
    const auto reads = [this](const std::string& name) { return readsEntry(name); };
    if (!archive.extractAll(extraction.path().string(), extractionLimits(), reads, archiveEntryRefusal, progress()))
        return;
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

    std::vector<std::string> folderNames;
    std::unique_ptr<AnatomicalStructureCollection> collection = readGlobalMetadata(extraction.path(), folderNames);
    if (!collection || stopped())
        return;
    task.incrementStep();

    const std::vector<Path> folders = scanAsSubFolders(extraction.path(), folderNames);
    for (const std::string& name : folderNames)
        if (!isArchivePathComponent(name) || !(extraction.path() / name).isDirectory())
            m_dropped.push_back("structure folder \"" + name + "\", which the root metadata's \"asOrder\" names: " +
                                "it is missing from the archive");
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
    m_importResult = std::move(collection);
}

bool ASCIoAlgorithm::readsEntry(const std::string& name) const
{
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos)
        return name == "metadata.json";
    if (std::string_view(name).substr(0, slash) == finderFolderName)
        return false;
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
    const auto refuse = [this, &file] {
        m_failed = true;
        Log::error(logCategory, "Issue reading global metadata: " + archivePathOf(file));
        return nullptr;
    };
    const std::optional<Properties> metadata = PropertiesIO::loadFromJSON(file.string());
    if (!metadata || !isFileVersionCompatible(*metadata))
        return refuse();
    std::string serializationID;
    if (!metadata->param("serializationID", serializationID))
        return refuse();
    std::unique_ptr<AnatomicalStructure> structure =
        RivizedPlugin::AnatomicalStructureFactory::constructBySerializationID(serializationID);
    if (!dynamic_cast<AnatomicalStructureCollection*>(structure.get()))
        return refuse();
    std::unique_ptr<AnatomicalStructureCollection> collection(
        static_cast<AnatomicalStructureCollection*>(structure.release()));

    if (const Properties* attributes = metadata->subProperties("Attributes"))
        collection->attributes().copyFrom(*attributes);
    if (const Properties* components = metadata->subProperties("DataComponents"))
        collection->components().configure(components);
    Eigen::Matrix4d matrix = collection->matrixToWorld();
    metadata->param("matrixToWorld", matrix);
    collection->setMatrixToWorld(matrix, true);
    std::string name = collection->name();
    metadata->param("name", name);
    collection->setName(name);
    metadata->param("asOrder", folderNames);
    m_filesLeftOut.clear();
    metadata->param(filesLeftOutName, m_filesLeftOut);
    m_failed = false;
    return collection;
}

std::vector<Path> ASCIoAlgorithm::scanAsSubFolders(const Path& root, const std::vector<std::string>& folderNames) const
{
    std::vector<Path> folders;
    // A name that is not one plain component would reach outside the archive's folder, or
    // read the root as a structure: it names no folder of the archive.
    for (const std::string& name : folderNames)
        if (const Path folder = root / name; isArchivePathComponent(name) && folder.isDirectory())
            folders.push_back(folder);
    // Finder's resource forks are no structure, unless a structure has that identifier.
    const auto unnamed = [&folderNames](const Path& p) {
        return p.isDirectory() && p.filename() != finderFolderName &&
               std::find(folderNames.begin(), folderNames.end(), p.filename()) == folderNames.end();
    };
    for (const Path& folder : Directory(root).scan(unnamed, Directory::ByName))
        folders.push_back(folder);
    return folders;
}

bool ASCIoAlgorithm::readASMetadata(const std::vector<Path>& folders, AnatomicalStructureCollection& collection,
                                    std::map<std::string, Properties>& metadata)
{
    ProgressCounter reading(progress(), folders.size(), "Reading structure metadata");
    for (const Path& folder : folders)
    {
        reading.add();
        const Path file = folder / "metadata.json";
        if (!file.isFile())
        {
            m_failed = true;
            Log::error(logCategory, "No metadata in: " + archivePathOf(folder));
            return false;
        }
        const auto refuse = [this, &file] {
            m_failed = true;
            Log::error(logCategory, "Issue reading metadata: " + archivePathOf(file));
            return false;
        };
        std::optional<Properties> tree = PropertiesIO::loadFromJSON(file.string());
        if (!tree)
            return refuse();
        std::string serializationID;
        Eigen::Matrix4d matrix;
        if (!tree->param("serializationID", serializationID) || !tree->param("matrixToWorld", matrix))
            return refuse();
        std::unique_ptr<AnatomicalStructure> structure =
            RivizedPlugin::AnatomicalStructureFactory::constructBySerializationID(serializationID);
        if (!structure)
            return refuse();
        if (const Properties* configuration = tree->subProperties("Configuration"))
            structure->configure(configuration);
        structure->setMatrixToWorld(matrix, true);
        collection.addAnatomicalStructure(std::move(structure));
        metadata.emplace(folder.string(), std::move(*tree));
    }
    return true;
}

bool ASCIoAlgorithm::readMeshes(const std::vector<Path>& folders, const std::map<std::string, Properties>& metadata,
                                AnatomicalStructureCollection& collection)
{
    return !includeMeshes.value() ||
           readObjects<Mesh>(folders, metadata, collection, m_failed,
                             [this](const Path& p) { return archivePathOf(p); }, m_filesLeftOut, m_dropped,
                             progress());
}

bool ASCIoAlgorithm::readImages(const std::vector<Path>& folders, const std::map<std::string, Properties>& metadata,
                                AnatomicalStructureCollection& collection)
{
    return !includeImages.value() ||
           readObjects<SharedImageSet>(folders, metadata, collection, m_failed,
                                       [this](const Path& p) { return archivePathOf(p); }, m_filesLeftOut, m_dropped,
                                       progress());
}
}    // namespace Revududu
