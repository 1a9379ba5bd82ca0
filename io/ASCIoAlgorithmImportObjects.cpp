// The meshes and image sets of a collection archive's structure folders.
#include "io/ASCIoAlgorithm.h"

#include "io/ArchiveObjectMetadata.h"

#include "model/AnatomicalStructureCollection.h"
#include "platform/algo/MeshIoAlgorithm.h"
#include "platform/algo/NiftiIoAlgorithm.h"
#include "platform/core/Directory.h"
#include "platform/core/ProgressCounter.h"
#include "platform/core/ZipArchive.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <set>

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
    static constexpr const char* plural = "meshes";
    static constexpr const char* reading = "Reading meshes";
    static constexpr const char* readError = "Issue reading mesh: ";
    static constexpr const char* missingStructure = "Issue reading mesh. No AS with identifier: ";
    /// What of the object its metadata holds that configureExtra() may find unreadable.
    static constexpr const char* extraPart = "its vertices that no face uses";
    using Reader = MeshIoAlgorithm;
    static std::vector<std::unique_ptr<Mesh>> objects(OwningDataList& output) { return output.extractAll<Mesh>(); }
    static KeyValueStore<std::unique_ptr<Mesh>>& store(AnatomicalStructure& s) { return s.meshes(); }
    static bool configureExtra(Mesh& mesh, const Properties& described)
    {
        return ArchiveObjectMetadata::restoreMesh(mesh, described);
    }
    static std::unique_ptr<Mesh> madeWithoutFile(const Properties&) { return nullptr; }
    /// An STL file is read as extracted, within the archive's bounds already.
    static void holdInflationTo(MeshIoAlgorithm&, NiftiIoAlgorithm::InflationBudget&) {}
    /// The files beside the object's own that its reader reads too.
    static std::vector<std::string> companionFiles(const std::string&) { return {}; }
};

template <>
struct ObjectFiles<SharedImageSet>
{
    static constexpr const char* extension = "nii";
    static constexpr const char* group = "Images";
    static constexpr const char* noun = "image set";
    static constexpr const char* plural = "image sets";
    static constexpr const char* reading = "Reading image sets";
    static constexpr const char* readError = "Issue reading image: ";
    static constexpr const char* missingStructure = "Issue reading image. No AS with identifier: ";
    static constexpr const char* extraPart = "its metadata";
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
    /// A NIfTI file may be a gzip stream, which its reader inflates again: what such files
    /// inflate to is held to the archive's bounds, together.
    static void holdInflationTo(NiftiIoAlgorithm& reader, NiftiIoAlgorithm::InflationBudget& budget)
    {
        reader.holdInflationTo(&budget);
    }
    /// A label map's table, which the NIfTI reader takes from beside it.
    static std::vector<std::string> companionFiles(const std::string& key) { return {key + ".labels.txt"}; }
};

/// What the files of an archive inflate to as they are read, together: as much as all its
/// entries may inflate to.
NiftiIoAlgorithm::InflationBudget inflationBudget(const std::string& archive,
                                                  const Compression::zip::ExtractionLimits& limits)
{
    std::error_code ec;
    const std::uintmax_t archiveBytes = std::filesystem::file_size(archive, ec);
    auto [bytes, bound] = Compression::zip::totalExtractionBound(limits, ec ? 0 : archiveBytes);
    return {bytes, std::move(bound)};
}

/// The one object the reader of its kind reads from the file, or null; recovering, with why not.
template <class Object>
std::unique_ptr<Object> readObjectFile(const Path& file, const ArchiveDamage& damage, Progress* progress,
                                       NiftiIoAlgorithm::InflationBudget& inflation, std::string& why)
{
    using Files = ObjectFiles<Object>;
    std::vector<std::unique_ptr<Object>> objects;
    const bool read = damage.readHoldingErrors(file.string(), why, [&] {
        typename Files::Reader reader;
        reader.setLocation(file.string());
        reader.setProgress(progress);
        Files::holdInflationTo(reader, inflation);
        reader.compute();
        OwningDataList output = reader.takeOutput();
        objects = Files::objects(output);
        return reader.status() == Algorithm::Success && objects.size() == 1;
    });
    if (read)
        return std::move(objects.front());
    if (why.empty())
        why = fmt::format("its reader finds no single {} in it", Files::noun);
    return nullptr;
}
}    // namespace

/// Reads the objects of one kind from every structure folder into the structure named like
/// the folder, with their names, attributes and data components from the folder's metadata.
template <class Object>
bool ASCIoAlgorithm::readObjects(const std::vector<Path>& folders, const std::map<std::string, Properties>& metadata,
                                 AnatomicalStructureCollection& collection)
{
    using Files = ObjectFiles<Object>;
    // Each folder's structure is the first of its identifier, as anatomicalStructureByIdentifier()
    // finds it: one pass over the collection finds them all.
    std::map<std::string, AnatomicalStructure*> byIdentifier;
    for (AnatomicalStructure* structure : collection.anatomicalStructures())
        byIdentifier.emplace(structure->identifier(), structure);
    ProgressCounter reading(progress(), folders.size(), Files::reading);
    NiftiIoAlgorithm::InflationBudget inflation = inflationBudget(location(), extractionLimits());
    for (const Path& folder : folders)
    {
        reading.add();
        const std::string identifier = folder.filename();
        const auto partOf = [&identifier](const std::string& key) {
            return fmt::format("{} \"{}\" of structure \"{}\"", Files::noun, key, identifier);
        };
        // What its entry's name, or a companion's, says the extraction left out.
        const auto notExtracted = [&](const Path& file) -> const std::string* {
            if (const std::string* why = whyNotExtracted(identifier + "/" + file.filename()))
                return why;
            for (const std::string& companion : Files::companionFiles(file.fullBaseName()))
                if (const std::string* why = whyNotExtracted(identifier + "/" + companion))
                    return why;
            return nullptr;
        };
        std::vector<Path> files = Directory(folder).scan(
            [](const Path& p) { return p.isFile() && p.extension() == Files::extension; }, Directory::ByName);
        // The folder's entries that were not extracted are its files too, read and refused in turn.
        const std::string inFolder = identifier + "/";
        for (auto left = m_entriesNotExtracted.lower_bound(inFolder);
             left != m_entriesNotExtracted.end() && left->first.starts_with(inFolder); ++left)
            if (const Path file = folder / left->first.substr(inFolder.size()); file.extension() == Files::extension)
                files.push_back(file);
        std::sort(files.begin(), files.end(), [](const Path& a, const Path& b) { return a.filename() < b.filename(); });
        files.erase(std::unique(files.begin(), files.end(),
                                [](const Path& a, const Path& b) { return a.filename() == b.filename(); }),
                    files.end());
        std::set<std::string> keysWithFile;
        for (const Path& file : files)
            keysWithFile.insert(file.fullBaseName());

        std::vector<std::pair<std::string, std::unique_ptr<Object>>> read;
        for (const Path& file : files)
        {
            std::string why;
            if (const std::string* left = notExtracted(file))
                why = *left;
            std::unique_ptr<Object> object =
                why.empty() ? readObjectFile<Object>(file, m_damage, progress(), inflation, why) : nullptr;
            if (object)
                read.emplace_back(file.fullBaseName(), std::move(object));
            // The remaining files of the folder are read all the same.
            else
                leaveOut(partOf(file.fullBaseName()), "its file " + archivePathOf(file) + " cannot be read: " + why,
                         Files::readError + archivePathOf(file), why);
        }
        if (m_failed)
            return false;

        const auto tree = metadata.find(folder.string());
        // The object's group, "<group>/<key>": looked up one name at a time, as a key may hold
        // what a path would take apart.
        const Properties* groups = tree == metadata.end() ? nullptr : tree->second.subProperties(Files::group);
        const auto named = byIdentifier.find(identifier);
        AnatomicalStructure* structure = named == byIdentifier.end() ? nullptr : named->second;
        if (!structure)
        {
            const bool holdsAny = !read.empty() || (groups && !groups->subPropertiesList().empty());
            if (recoverReadable() && !holdsAny)
                continue;
            if (leaveOut(fmt::format("the {} of structure folder \"{}\"", Files::plural, identifier),
                         "no structure has the identifier \"" + identifier + "\"",
                         Files::missingStructure + identifier, unmatchedFolderCause<Object>(identifier)))
                continue;
            return false;
        }
        // A file that is there and cannot be read was answered above; it is not missing as well.
        if (groups)
            for (const Properties* described : groups->subPropertiesList())
                if (!keysWithFile.contains(described->name()))
                {
                    const Path file = folder / (described->name() + "." + Files::extension);
                    if (std::unique_ptr<Object> made = Files::madeWithoutFile(*described))
                        read.emplace_back(described->name(), std::move(made));
                    else
                        m_damage.missing(Files::group, partOf(described->name()) + ": its file " + archivePathOf(file) +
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
            if (Files::configureExtra(stored, *described))
                continue;
            const std::string metadataFile = archivePathOf(folder / "metadata.json");
            if (!leaveOut(partOf(key) + ", " + Files::extraPart,
                          "the metadata " + metadataFile + " does not hold it readably",
                          "Issue reading metadata: " + metadataFile))
                return false;
        }
    }
    return true;
}

template <class Object>
std::string ASCIoAlgorithm::unmatchedFolderCause(const std::string& folder) const
{
    using Files = ObjectFiles<Object>;
    const auto read = m_folderIdentifiers.find(folder);
    if (read == m_folderIdentifiers.end())
        return fmt::format("no structure has the identifier \"{}\" to take the {} of the folder of that name",
                           folder, Files::plural);
    return fmt::format("the folder's metadata.json gives its structure the identifier \"{}\", and the {} of a "
                       "structure are read from the folder named by its identifier: name the folder and the structure "
                       "alike",
                       read->second, Files::plural);
}

bool ASCIoAlgorithm::readMeshes(const std::vector<Path>& folders, const std::map<std::string, Properties>& metadata,
                                AnatomicalStructureCollection& collection)
{
    return !includeMeshes.value() || readObjects<Mesh>(folders, metadata, collection);
}

bool ASCIoAlgorithm::readImages(const std::vector<Path>& folders, const std::map<std::string, Properties>& metadata,
                                AnatomicalStructureCollection& collection)
{
    return !includeImages.value() || readObjects<SharedImageSet>(folders, metadata, collection);
}
}    // namespace Revududu
