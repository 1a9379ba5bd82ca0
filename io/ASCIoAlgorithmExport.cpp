/*
 * Exports a collection of structures as a zip archive or, through the container-file writer, as
 * one container file. For the zip, the names are checked first, then the collection is turned into
 * lists of entry paths, borrowed object pointers and metadata trees held in members, and those
 * lists are streamed out entry by entry. The order matters: the preparation relies on the names
 * having passed the check, and the streaming reads only what the preparation stored. The
 * collection must stay alive and unchanged until the streaming ends, since the mesh and image
 * lists point into it.
 */
#include "io/ASCIoAlgorithm.h"

#include "io/ArchiveKeptContent.h"
#include "io/ArchiveLeftOut.h"
#include "io/ArchiveObjectMetadata.h"
#include "io/ArchivePathComponent.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/algo/LabelDescriptionFile.h"
#include "platform/algo/NiftiIoAlgorithm.h"
#include "platform/algo/RevududuFileIoAlgorithm.h"
#include "platform/algo/StlFormat.h"
#include "platform/core/Filesystem.h"
#include "platform/core/Log.h"
#include "platform/core/ProgressCounter.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/ZipStreamWriter.h"
#include "platform/data/Mesh.h"
#include "platform/image/LabelDataComponent.h"
#include "platform/image/SharedImageSet.h"

#include <set>

namespace Revududu
{
namespace
{
/// The store's keys in ascending byte order.
template <class Store>
std::set<std::string> sortedKeys(const Store& store)
{
    std::set<std::string> keys;
    // Entries that are not valid are dropped here, because callers look each returned key up again
    // and dereference its value without a check of their own.
    for (const auto& [key, entry] : store)
        if (entry.valid())
            keys.insert(key);
    return keys;
}

/// The sub-group of one stored object: its name, a copy of its entry's attributes and its data
/// components.
Properties& describeObject(Properties& group, const std::string& key, const Data& object, const Properties& attributes)
{
    // The group is filed under the store key, while the object's own name is kept as a parameter,
    // so the two may differ. The returned reference points into the given group, and callers add
    // to it what only a mesh or only an image set has.
    Properties& sub = *group.addSubProperties(key);
    sub.setParam("name", object.name());
    sub.addSubProperties("Attributes")->copyFrom(attributes);
    object.components().configuration(sub.addSubProperties("DataComponents"));
    return sub;
}

}    // namespace

// Gives the first reason found why the collection cannot become an archive, or nothing when it
// can. Keys are visited in sorted order, so within a structure the same content is refused with
// the same message.
std::optional<std::string> ASCIoAlgorithm::exportRefusal(const AnatomicalStructureCollection& collection) const
{
    std::set<std::string> identifiers;
    for (const AnatomicalStructure* structure : collection.anatomicalStructures())
    {
        const std::string identifier = structure->identifier();
        const std::string named = "structure \"" + identifier + "\"";
        if (const std::string reason = archiveNameRefusal(identifier); !reason.empty())
            return "Cannot export " + named + " as an archive folder: " + reason;
        // The folder would take the path that the root metadata file has at the top of the
        // archive.
        if (identifier == "metadata.json")
            return "Cannot export " + named + " as an archive folder: the root metadata has that name";
        // Folders are named by identifier alone, so a second structure with the same one would
        // write its entries to the paths of the first.
        if (!identifiers.insert(identifier).second)
            return "Cannot export two structures with the identifier \"" + identifier + "\" into one archive";
        // The file name is the key and its extension; a label map's table goes beside it, under
        // the longest name.
        const auto fileRefusal = [&](const std::string& key,
                                     const std::string& extension) -> std::optional<std::string> {
            const std::string object = "Cannot export the object \"" + key + "\" of " + named;
            if (const std::string reason = archiveNameRefusal(key); !reason.empty())
                return object + " as an archive file: " + reason;
            // A key can pass alone and fail once its extension is added, so both forms are tried.
            if (const std::string reason = archiveNameRefusal(key + extension); !reason.empty())
                return object + " as the archive file \"" + key + extension + "\": " + reason;
            return std::nullopt;
        };
        for (const std::string& key : sortedKeys(structure->meshes()))
        {
            if (std::optional<std::string> refusal = fileRefusal(key, ".stl"))
                return refusal;
            // The key was checked before this skip because the metadata lists meshes even when
            // their files are left out. The vertices are checked only when the files are written.
            if (!includeMeshes.value())
                continue;
            if (const std::string reason = ArchiveObjectMetadata::unwritableVertex(*structure->meshes()[key].value());
                !reason.empty())
                return "Cannot export mesh \"" + key + "\" of " + named + " into an archive: " + reason;
        }
        for (const std::string& key : sortedKeys(structure->images()))
        {
            const bool labelMap = structure->images()[key].value()->modality() == Modality::Label;
            // For a label map with the key "a" the name tried is "a.labels.txt", 12 characters,
            // rather than "a.nii" with 5: if the longer passes a length limit, so does the
            // shorter.
            if (std::optional<std::string> refusal = fileRefusal(key, labelMap ? ".labels.txt" : ".nii"))
                return refusal;
        }
    }
    return std::nullopt;
}

void ASCIoAlgorithm::prepareZipExport(const AnatomicalStructureCollection& collection)
{
    // Lists from an earlier export would otherwise be written again, with pointers into a
    // collection that may be gone.
    m_meshExports.clear();
    m_imageExports.clear();
    m_metadataExports.clear();
    m_keptLeftOut.clear();
    const int count = collection.size();
    std::vector<std::string> folderNames;
    folderNames.reserve(std::size_t(count));
    m_metadataExports.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
    {
        const AnatomicalStructure& structure = *collection.anatomicalStructure(i);
        const std::string folder = structure.identifier();
        folderNames.push_back(folder);
        // The reference stays valid through this pass of the loop, since nothing more is appended
        // to the list until the next one.
        Properties& metadata = m_metadataExports.emplace_back(folder + "/metadata.json", Properties()).second;

        Properties& meshes = *metadata.addSubProperties("Meshes");
        for (const std::string& key : sortedKeys(structure.meshes()))
        {
            const auto& entry = structure.meshes()[key];
            ArchiveObjectMetadata::describeMesh(describeObject(meshes, key, *entry.value(), entry.attributes()),
                                                *entry.value());
            // The path has no extension yet. The writer adds ".stl" here and ".nii" for images, so
            // a mesh and an image set sharing a key get different entries.
            m_meshExports.emplace_back(folder + "/" + key, entry.value().get());
        }
        Properties& images = *metadata.addSubProperties("Images");
        for (const std::string& key : sortedKeys(structure.images()))
        {
            const auto& entry = structure.images()[key];
            Properties& sub = describeObject(images, key, *entry.value(), entry.attributes());
            entry.value()->elementwiseComponents().configuration(sub.addSubProperties("ElementwiseDataComponents"));
            ArchiveObjectMetadata::describeImageSet(sub, *entry.value());
            m_imageExports.emplace_back(folder + "/" + key, entry.value().get());
        }
        metadata.setParam("matrixToWorld", structure.matrixToWorld());
        metadata.setParam("serializationID", structure.serializationID());
        structure.configuration(metadata.addSubProperties("Configuration"));
        // Runs once the tree holds the members set above. What could not be written back is filed
        // under the structure's address, for the warnings that writeZip() logs.
        ArchiveKeptContent::writeBack(structure, metadata, m_keptLeftOut[&structure]);
    }

    m_globalMetadataPath = "metadata.json";
    m_globalMetadata = Properties();
    m_globalMetadata.setParam("version", "1.0");
    m_globalMetadata.setParam("name", collection.name());
    m_globalMetadata.addSubProperties("Attributes")->copyFrom(collection.attributes());
    collection.components().configuration(m_globalMetadata.addSubProperties("DataComponents"));
    m_globalMetadata.setParam("matrixToWorld", collection.matrixToWorld());
    m_globalMetadata.setParam("serializationID", collection.serializationID());
    // The import reads the named folders in this order, so structures "b" and "a" come back as
    // "b", "a" and not sorted by name.
    m_globalMetadata.setParam("asOrder", folderNames);
    // The groups listing objects whose files this archive leaves out on purpose: an import
    // tells them from files that went missing.
    std::vector<std::string> leftOut;
    if (!includeMeshes.value())
        leftOut.emplace_back("Meshes");
    if (!includeImages.value())
        leftOut.emplace_back("Images");
    // Set only when a group is left out; the import treats a missing parameter differently from a
    // list.
    if (!leftOut.empty())
        m_globalMetadata.setParam(filesLeftOutName, leftOut);
    ArchiveKeptContent::writeBack(collection, m_globalMetadata, m_keptLeftOut[&collection]);
}

void ASCIoAlgorithm::writeZip()
{
    if (const std::optional<std::string> refusal = exportRefusal(*m_exportCollection))
    {
        Log::error(logCategory, *refusal);
        return;
    }
    // Must come before the warnings below, which read the lists of left-out content that it fills.
    prepareZipExport(*m_exportCollection);
    const auto keptLeftOut = [this](const AnatomicalStructure& owner) -> const std::vector<std::string>& {
        return m_keptLeftOut[&owner];
    };
    for (const std::string& line : archiveLeftOut(*m_exportCollection, includeMeshes.value(),
                                                  m_keptFileProperties ? &*m_keptFileProperties : nullptr, keptLeftOut))
        Log::warning(logCategory, line);
    // Four steps are counted in writeArchiveEntries(): root metadata, meshes, images and structure
    // metadata. The fifth follows once the file is in place.
    Progress::Task task(progress(), 5, "Exporting ASC...");
    // The archive streams into a file beside the location, which replaces it once whole: a
    // failed or cancelled export leaves a file already there as it was, and nothing behind.
    bool explained = false;
    const bool written = Filesystem::replaceFileContent(location(), [&](std::ostream& out) {
        Compression::zip::ZipStreamWriter archive(out);
        return writeArchiveEntries(archive, task, explained) && archive.finish();
    });
    m_failed = !written;
    // A refusal has already been logged and a cancellation needs no message, so only a failure
    // that nobody explained, such as a failed write, is reported here.
    if (!written && !explained)
        Log::error(logCategory, "Cannot write " + location() + ": " + Filesystem::replacementFailure());
    if (written)
        task.incrementStep();
}

// Writes the prepared lists and returns false at the first failure. A failed stream leaves the
// explained flag unset, so the caller reports it; a refusal or a cancellation sets it. The
// cancellation check overwrites the flag, so it may run only after a step that succeeded, which
// the order of the conditions below ensures.
bool ASCIoAlgorithm::writeArchiveEntries(Compression::zip::ZipStreamWriter& archive, Progress::Task& task,
                                         bool& explained)
{
    // A cancelled export is a failed one, and needs no word.
    const auto cancelled = [&task, &explained] { return explained = task.wasCanceled(); };
    const auto refuse = [&explained](const std::string& message) {
        Log::error(logCategory, message);
        explained = true;
        return false;
    };
    const auto writeMetadata = [&](const std::string& entry, const Properties& tree) {
        // The text is made before the entry is begun, so a tree that cannot be serialized starts
        // no entry.
        const std::optional<std::string> text = PropertiesIO::toJSONString(tree);
        if (!text)
            return refuse("Cannot write " + location() + "/" + entry +
                          ": its metadata holds a name or text that is not valid UTF-8, or groups nested too deep");
        return archive.beginEntry(entry) && bool(archive.entry() << *text << '\n');
    };

    if (!writeMetadata(m_globalMetadataPath, m_globalMetadata) || cancelled())
        return false;
    task.incrementStep();
    // Tens of thousands of entries take minutes: each kind reports as its entries are written.
    if (includeMeshes.value())
    {
        ProgressCounter meshes(progress(), m_meshExports.size(), "Writing meshes");
        for (const auto& [path, mesh] : m_meshExports)
        {
            if (!archive.beginEntry(path + ".stl"))
                return false;
            // Each file holds a single mesh, passed as a list of one. An empty text means that it
            // was written.
            if (const std::string refusal = StlFormat::writeBinary({mesh}, archive.entry()); !refusal.empty())
                return refuse("Cannot write " + location() + "/" + path + ".stl: " + refusal);
            if (!archive.good() || cancelled())
                return false;
            meshes.add();
        }
    }
    // Counted even when meshes are left out, so that the total still comes to five.
    task.incrementStep();
    if (includeImages.value())
    {
        ProgressCounter imageSets(progress(), m_imageExports.size(), "Writing image sets");
        for (const auto& [path, images] : m_imageExports)
        {
            // Counted before the skip below, or sets without frames would leave the counter short
            // of its total.
            imageSets.add();
            // NIfTI has no place for a set without frames; its metadata says what it is.
            if (images->size() == 0)
                continue;
            if (!archive.beginEntry(path + ".nii"))
                return false;
            // The writer only reads the image set; a large one reports its voxels as they go.
            NiftiIoAlgorithm writer(const_cast<SharedImageSet*>(images));
            writer.setProgress(progress());
            if (const std::string refusal = writer.writeTo(archive.entry(), false); !refusal.empty())
                return refuse("Cannot write " + location() + "/" + path + ".nii as NIfTI: " + refusal);
            // A label map's table goes beside it, as beside a NIfTI file.
            const auto* table = images->components().get<LabelDataComponent>();
            // Entries are streamed one after another, so the table's entry begins only after the
            // image's is written: "s1/ct.nii", then "s1/ct.labels.txt". A label map without a
            // table gets the first alone.
            if (images->modality() == Modality::Label && table &&
                (!archive.beginEntry(path + ".labels.txt") ||
                 !(archive.entry() << LabelDescriptionFile::format(*table))))
                return false;
            if (!archive.good() || cancelled())
                return false;
        }
    }
    task.incrementStep();
    ProgressCounter structures(progress(), m_metadataExports.size(), "Writing structure metadata");
    // These trees were built whether or not mesh and image files are included, so each structure
    // gets its metadata entry in either case.
    for (const auto& [path, metadata] : m_metadataExports)
    {
        if (!writeMetadata(path, metadata) || cancelled())
            return false;
        structures.add();
    }
    task.incrementStep();
    return true;
}

// Hands the whole collection to the container-file writer, without the name checks or the include
// options that shape the zip archive.
void ASCIoAlgorithm::writeBrx()
{
    Progress::Task task(progress(), 1, "Exporting ASC...");
    // The container-file writer only reads the collection.
    RevududuFileIoAlgorithm writer(DataList{const_cast<AnatomicalStructureCollection*>(m_exportCollection)});
    writer.setLocation(location());
    writer.setProgress(progress());
    if (m_keptFileProperties)
        writer.setKeptFileProperties(*m_keptFileProperties);
    writer.compute();
    // Any status but success marks the export as failed; the reason is not logged here.
    m_failed = writer.status() != Success;
    task.incrementStep();
}
}    // namespace Revududu
