#pragma once

#include "io/ArchiveDamage.h"
#include "platform/algo/IoAlgorithm.h"
#include "platform/core/Parameter.h"
#include "platform/core/Path.h"
#include "platform/core/Progress.h"
#include "platform/core/Properties.h"
#include "platform/core/PropertiesIO.h"
#include "platform/core/PropertiesReadBudget.h"
#include "platform/core/ZipArchive.h"
#include "platform/core/ZipStreamWriter.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureCollection;
class Mesh;
class SharedImageSet;

/// Imports a collection from a file or exports one to a file. Made for one collection it is
/// the exporter (write mode) of that collection, which it refers to and does not own; made
/// without one it is the importer (read mode). Locations are local file paths.
///
/// Two forms, told apart by the location's extension (in any case):
/// - "zip", the collection archive other tools can read: a root "metadata.json" (version
///   "1.0", the collection's name, attributes, data components, matrix, type and "asOrder", the
///   structure folders in collection order) and one folder per structure, named by its
///   identifier, holding its "metadata.json" (matrix, type, configuration and the names,
///   attributes and data components of its meshes and image sets, with what their files cannot
///   hold: the vertices of a mesh that no face uses, an image set's modality, which of its
///   frames are metric, and its frame count), one binary STL file per mesh ("<key>.stl", in
///   world coordinates) and one NIfTI-1 file per image set that has frames ("<key>.nii").
///   Keypoints, planes, splines, point clouds, graphs and deformations are not carried, nor
///   the collection's own objects, nor a mesh's face labels and colours, nor what a container
///   file the collection came from held and nothing reads (a structure's or the collection's
///   content kept unread, the file's own properties): the export warns, naming the structure or
///   mesh, when it leaves any out (archiveLeftOut()). What an archive's metadata held and the
///   import does not read is kept as the JSON it is, named, and written back, through a
///   container file too (ArchiveKeptContent); of a member given twice the last one is read;
/// - "brx", the host's container file holding the collection as one collection block, which
///   keeps everything.
///
/// What the export writes the import reads back. The export refuses, writing nothing and naming
/// the object, identifiers and keys that cannot name a file of the archive faithfully (see
/// archiveNameRefusal(); an identifier "metadata.json" or one that two structures share) and
/// meshes with a vertex STL cannot hold (not a finite single-precision number in world
/// coordinates). The export streams the entries into the archive as it writes them, staging
/// nothing; the root metadata's "filesLeftOut" names the groups whose files includeMeshes or
/// includeImages left out. The import reads entry names as unzip and libzip read them (in code
/// page 437 when unflagged from Windows or not UTF-8), and matches and names folders and files
/// by them. It refuses archives with entries that would land outside the extraction folder, whose
/// name goes on past a NUL byte, or whose local header names them otherwise (which recovering
/// leaves out), with two entries that land on one path, and archives that inflate to more than
/// maxCompressionRatio and maxExtractedMiB allow; it inflates only the entries it reads,
/// and an STL or NIfTI entry that its reader would refuse only as far as its first bytes; the
/// image entries that are gzip streams, which the NIfTI reader inflates as it reads them, inflate
/// within the same bounds, all of them together. It passes over the "__MACOSX" folder of
/// Finder's resource forks unless "asOrder" names it, and reads a folder that "asOrder" names
/// twice once, with a warning, and warns of folders that give their structures one identifier,
/// which an export refuses. What the metadata names and the
/// archive lacks, and what it holds and cannot be read, is answered as ArchiveDamage says:
/// named in a warning, dropped and reported (droppedOnRead()), or refused with the format's
/// error, unless the import recovers what it can read (setRecoverReadable()). A cancelled run
/// ends with status Error, writing no archive and leaving no result. Within its task of five
/// steps, the import reports entry by entry as it extracts and structure by structure as it
/// reads each kind of file and removes what it extracted; the export reports entry by entry of
/// each kind.
///
/// Errors are logged at level 4, category "RivizedPlugin.ASCIoAlgorithm"; those of an import
/// name the files and folders by their path inside the archive (the archive's location, then
/// the entry's path).
class ASCIoAlgorithm : public IoAlgorithm
{
public:
    static constexpr const char* logCategory = "RivizedPlugin.ASCIoAlgorithm";
    /// The root metadata's list of the groups ("Meshes", "Images") whose objects the export left
    /// out on purpose: their files are missing from the archive, and no import misses them.
    static constexpr const char* filesLeftOutName = "filesLeftOut";
    /// The folder of resource forks that macOS Finder puts beside what it archives.
    static constexpr const char* finderFolderName = "__MACOSX";

    /// The exporter of the collection.
    explicit ASCIoAlgorithm(const AnatomicalStructureCollection& collection);
    /// The importer.
    ASCIoAlgorithm();
    ~ASCIoAlgorithm() override;

    /// True when every item of the list is a collection and there is at most one: one
    /// collection gives its exporter, an empty list the importer. With a non-null `out` the new
    /// algorithm is stored there (the caller owns it); a null `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    void configure(const Properties* properties) override;
    /// The host's I/O configuration, with "location" marked as a folder path for editors;
    /// without maxCompressionRatio and maxExtractedMiB, which configure() still reads.
    void configuration(Properties* properties) const override;

    /// Imports or exports; status Error, with one error naming it, when a parameter set in
    /// code or a stored configuration lies outside its range, before anything is read.
    void compute() override;
    /// The imported collection, once; empty for an exporter or before a successful import.
    OwningDataList takeOutput() override;

    std::vector<std::string> supportedFileExtensions() const override { return {"zip", "brx"}; }
    /// The collection's name made portable, with ".brx"; empty for the importer.
    std::string suggestedSaveFileName() const override { return m_saveFileName; }
    /// Whether the file is a collection archive of a version this algorithm reads: extension
    /// "zip" (any case) and a root "metadata.json" with "version" "1.0". Container files are
    /// left to the host's own loader. The tree of the root metadata is kept for the import of
    /// the same archive (ArchiveRootMetadata), so that an open reads it once.
    bool canLoad(const std::string& path) const override;
    /// Why canLoad() refuses a file with the extension "zip" (any case), in one line: the file is
    /// no readable zip archive, or its root "metadata.json" is missing, unreadable or not of
    /// version "1.0". Empty for other files, and for an archive that canLoad() accepts.
    std::string loadRefusal(const std::string& path) const override;
    /// What the import left out of the collection although the file was to hold it, one line
    /// each: for a container file, the host's reader's list; for an archive, when recovering, what
    /// it holds and cannot be read (see ArchiveDamage).
    std::vector<std::string> droppedOnRead() const override { return m_dropped; }
    /// Why an archive import was refused, where the format's error does not say it (a metadata
    /// file's fault, a reader's, a folder named apart from its structure and what to do).
    std::string failureCause() const override { return m_damage.refusalCause(); }

    /// For the exporter: the properties of the file the collection came from, kept unread by
    /// its read; a container file writes them back, an archive has no place for them and the
    /// export names them among what it leaves behind.
    void setKeptFileProperties(const Properties& properties) override { m_keptFileProperties = properties; }

    /// What an archive import (and canLoad()) may inflate, as its parameters give it.
    Compression::zip::ExtractionLimits extractionLimits() const;

    /// The collection to export; null for the importer.
    const AnatomicalStructureCollection* exportCollection() const { return m_exportCollection; }

    Parameter<bool> includeMeshes{"includeMeshes", true, this};
    Parameter<bool> includeImages{"includeImages", true, this};
    /// On import, the most bytes an entry may inflate to per byte it takes in the archive, and
    /// all entries together per byte of the archive: by default Deflate's own bound, so that
    /// only entries that lie about their size, or share their bytes, are refused. Raised for a
    /// trusted archive compressed otherwise.
    Parameter<double> maxCompressionRatio{"maxCompressionRatio", Compression::zip::ExtractionLimits::deflateRatio,
                                          this};
    /// On import, the most mebibytes all entries read may inflate to; 0, the default, is the
    /// memory available when the import starts, since the import holds what it reads.
    Parameter<int> maxExtractedMiB{"maxExtractedMiB", 0, this};

    // The steps of an import and an export, run by compute(); each leaves its outcome in the
    // failure flag. Public so that each can be checked on its own.

    void read();
    void readZip();
    void readBrx();
    /// The collection described by root/"metadata.json", and the folder names of its "asOrder".
    std::unique_ptr<AnatomicalStructureCollection> readGlobalMetadata(const Filesystem::Path& root,
                                                                      std::vector<std::string>& folderNames);
    /// The structure folders below root: those named in order first (a name given again is
    /// read once, with a warning; a missing one is noted as missing), then every other folder by
    /// name but Finder's "__MACOSX".
    std::vector<Filesystem::Path> scanAsSubFolders(const Filesystem::Path& root,
                                                   const std::vector<std::string>& folderNames);
    /// Builds one structure per folder from its "metadata.json" and adds it to the collection;
    /// each folder's metadata goes into the map under the folder's path text. A folder whose
    /// metadata cannot be read fails the import, or, recovering, is left out of `folders`.
    bool readASMetadata(std::vector<Filesystem::Path>& folders, AnatomicalStructureCollection& collection,
                        std::map<std::string, Properties>& metadata);
    bool readMeshes(const std::vector<Filesystem::Path>& folders, const std::map<std::string, Properties>& metadata,
                    AnatomicalStructureCollection& collection);
    bool readImages(const std::vector<Filesystem::Path>& folders, const std::map<std::string, Properties>& metadata,
                    AnatomicalStructureCollection& collection);

    void write();
    /// Fills the export lists and the root metadata for the collection.
    void prepareZipExport(const AnatomicalStructureCollection& collection);
    void writeZip();
    void writeBrx();

    /// What an archive export writes besides the root metadata, by path relative to the archive
    /// root; the meshes and image sets are the collection's.
    const std::vector<std::pair<std::string, const Mesh*>>& meshExports() const { return m_meshExports; }
    const std::vector<std::pair<std::string, const SharedImageSet*>>& imageExports() const { return m_imageExports; }
    const std::vector<std::pair<std::string, Properties>>& metadataExports() const { return m_metadataExports; }
    const Properties& globalMetadata() const { return m_globalMetadata; }

private:
    /// Why the archive at the path cannot be imported, or none; see loadRefusal().
    std::optional<std::string> archiveRefusal(const std::string& path) const;
    /// The path inside the archive of a file or folder extracted from it (the location, then
    /// the entry's path), as messages name it: the extraction folder is gone when they are read.
    std::string archivePathOf(const Filesystem::Path& extracted) const;
    void initParameters();
    /// Why the collection cannot be exported as an archive that the import reads back, or none:
    /// a name that cannot name its file or folder, or a vertex STL cannot hold.
    std::optional<std::string> exportRefusal(const AnatomicalStructureCollection& collection) const;
    /// Whether an import inflates the entry of that name: the root metadata, and in each
    /// structure folder its metadata and the files of the objects it takes along.
    bool readsEntry(const std::string& name) const;
    /// Why the extraction left out the entry of that name (a path inside the archive), or null
    /// when it did not.
    const std::string* whyNotExtracted(const std::string& entry) const;
    /// Answers `part`, which the archive holds and cannot be read, as ArchiveDamage::unreadable()
    /// does: true when the import goes on without it, else false with the import failed.
    bool leaveOut(const std::string& part, const std::string& why, const std::string& error,
                  const std::string& cause = {});
    /// Names what the read of a metadata file passed over for a later member of its name, with
    /// the parts kept unread of the files (GroupedWarnings).
    void warnPassedOver(const PropertiesIO::JsonReading& reading, const Filesystem::Path& file) const;
    /// Warns, once, of the folders that give their structures one identifier: the collection
    /// opens with all of them, and its export to an archive refuses it.
    void warnOfSharedIdentifiers(const std::vector<Filesystem::Path>& folders) const;
    /// The structure that the folder's "metadata.json" describes, configured and placed, with that
    /// metadata in `tree`; or null, with why the folder cannot be read and the format's error.
    std::unique_ptr<AnatomicalStructure> readStructureMetadata(const Filesystem::Path& folder, Properties& tree,
                                                               std::string& why, std::string& error);
    /// Why no structure takes the objects of one kind of the folder of that name, and what to
    /// do: the structure its metadata made has another identifier.
    template <class Object>
    std::string unmatchedFolderCause(const std::string& folder) const;
    /// The objects of one kind (meshes, image sets) of every structure folder; see readMeshes().
    template <class Object>
    bool readObjects(const std::vector<Filesystem::Path>& folders, const std::map<std::string, Properties>& metadata,
                     AnatomicalStructureCollection& collection);
    /// Writes the entries of an archive into it; false when one failed or the task was
    /// cancelled, with `explained` set when that needs no further word (the error was logged,
    /// or the user cancelled).
    bool writeArchiveEntries(Compression::zip::ZipStreamWriter& archive, Progress::Task& task, bool& explained);

    const AnatomicalStructureCollection* m_exportCollection = nullptr;
    std::vector<std::pair<std::string, const Mesh*>> m_meshExports;
    std::vector<std::pair<std::string, const SharedImageSet*>> m_imageExports;
    std::vector<std::pair<std::string, Properties>> m_metadataExports;
    std::string m_globalMetadataPath;
    Properties m_globalMetadata;
    /// What the export cannot write back of what the collection and each structure keep unread.
    std::map<const AnatomicalStructure*, std::vector<std::string>> m_keptLeftOut;
    std::optional<Properties> m_keptFileProperties;
    std::unique_ptr<AnatomicalStructureCollection> m_importResult;
    /// Where the archive of the running import is extracted; empty outside readZip().
    Filesystem::Path m_extractionRoot;
    std::string m_saveFileName;
    std::vector<std::string> m_dropped;
    /// What the running archive import leaves out, and how it says so.
    ArchiveDamage m_damage;
    /// The memory that the metadata trees of the running archive import may take together: all
    /// are held until it ends.
    PropertiesIO::ReadBudget m_readBudget;
    /// The entries the running archive import did not extract, by name, with why.
    std::map<std::string, std::string> m_entriesNotExtracted;
    /// The identifier that each structure folder's metadata gives its structure, by folder name.
    std::map<std::string, std::string> m_folderIdentifiers;
    bool m_failed = false;
};
}    // namespace Revududu
