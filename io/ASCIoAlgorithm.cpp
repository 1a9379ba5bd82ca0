/*
 * Sets up the import or export of an anatomical structure collection, judges whether an archive
 * can be imported, and picks the file format. The constructor used fixes the direction; compute()
 * then runs read() or write(), which check the location and hand over to the zip or brx step by
 * its extension. The outcome travels through m_failed, and an imported collection through
 * m_importResult, until takeOutput() hands it on. canLoad() and loadRefusal() both rest on
 * archiveRefusal(), so they agree on which archives are accepted.
 */
#include "io/ASCIoAlgorithm.h"
#include "io/ArchiveRootMetadata.h"
#include "io/CollectionFileVersion.h"

#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Filesystem.h"
#include "platform/core/Log.h"
#include "platform/core/String.h"
#include "platform/core/ZipArchive.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

namespace Revududu
{
// Only the address of the collection is kept, so the collection must outlive the exporter. The
// suggested name ends in ".brx", which makes write() choose the container format.
ASCIoAlgorithm::ASCIoAlgorithm(const AnatomicalStructureCollection& collection)
    : IoAlgorithm(IoMode::Write, FileLocation)
    , m_exportCollection(&collection)
{
    initParameters();
    m_saveFileName = Filesystem::makePortableFilename(collection.name(), '_') + ".brx";
}

ASCIoAlgorithm::ASCIoAlgorithm()
    : IoAlgorithm(IoMode::Read, FileLocation)
{
    configureDefaults();
    initParameters();
}

ASCIoAlgorithm::~ASCIoAlgorithm() = default;

void ASCIoAlgorithm::initParameters()
{
    includeMeshes.setAttribute("label", "Meshes");
    includeMeshes.setAttribute("useroption", "rw");
    includeImages.setAttribute("label", "Images");
    includeImages.setAttribute("useroption", "rw");
    maxCompressionRatio.setAttribute("label", "Largest compression ratio");
    // compute() checks these ranges before it starts. The lower bound of 0 for the MiB parameter
    // has to stay allowed, because it stands for "no explicit bound" in extractionLimits().
    maxCompressionRatio.setRange(1.0, 1e9);
    maxExtractedMiB.setAttribute("label", "Most MiB extracted (0: the memory available)");
    maxExtractedMiB.setRange(0, std::numeric_limits<int>::max());
}

Compression::zip::ExtractionLimits ASCIoAlgorithm::extractionLimits() const
{
    Compression::zip::ExtractionLimits limits;
    limits.compressionRatio = maxCompressionRatio.value();
    // Converts MiB to bytes: 3 becomes 3 << 20 = 3145728. The value is widened before the shift,
    // since 2048 MiB would already overflow a 32-bit int. At 0 the default total of
    // ExtractionLimits stays in force.
    if (maxExtractedMiB.value() > 0)
        limits.totalBytes = std::uint64_t(maxExtractedMiB.value()) << 20;
    return limits;
}

bool ASCIoAlgorithm::createCompatible(const DataList& data, Algorithm** out)
{
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    // The first test finds items of another type: one collection plus one image gives 1 against 2.
    // An empty list passes both tests and yields the importer. On false, *out is left unwritten.
    if (collections.size() != data.size() || collections.size() > 1)
        return false;
    if (out)
        *out = collections.empty() ? new ASCIoAlgorithm() : new ASCIoAlgorithm(*collections.front());
    return true;
}

void ASCIoAlgorithm::configure(const Properties* properties)
{
    // A null configuration leaves the parameters at their present values.
    if (properties)
        IoAlgorithm::configure(properties);
}

void ASCIoAlgorithm::configuration(Properties* properties) const
{
    if (!properties)
        return;
    IoAlgorithm::configuration(properties);
    // The bounds on what an import inflates are for the host's user to raise for one run; a
    // stored configuration keeps the location and what is included, as it always has.
    properties->removeParam(maxCompressionRatio.name());
    properties->removeParam(maxExtractedMiB.name());
    properties->setParamType("location", PropertiesDetail::Path);
    properties->setParamAttributes("location", {{"type", "OpenDirectory"}});
}

void ASCIoAlgorithm::compute()
{
    if (!parametersWithinRange(logCategory))
        return;
    // Failure is assumed from the start: read() and write() return early without touching the
    // flag, so such a run ends as Error, and only a step that clears the flag gives Success.
    setStatus(Error);
    m_failed = true;
    if (ioMode() == IoMode::Write)
        write();
    else
        read();
    setStatus(m_failed ? Error : Success);
}

OwningDataList ASCIoAlgorithm::takeOutput()
{
    OwningDataList output;
    // release() empties m_importResult and passes ownership to the list, so a second call returns
    // an empty one.
    if (ioMode() == IoMode::Read && m_importResult)
        output.add(std::unique_ptr<Data>(m_importResult.release()));
    return output;
}

bool ASCIoAlgorithm::canLoad(const std::string& path) const
{
    // The extension is tested first, so other files are not opened at all. A "brx" file gives
    // false here although read() accepts it.
    return String::toLowerCopy(Filesystem::Path(path).extension()) == "zip" && !archiveRefusal(path);
}

std::string ASCIoAlgorithm::loadRefusal(const std::string& path) const
{
    // An empty answer for another extension does not mean that canLoad() accepts the file; it only
    // means there is no archive fault to report.
    if (String::toLowerCopy(Filesystem::Path(path).extension()) != "zip")
        return {};
    return archiveRefusal(path).value_or("");
}

// The checks build on each other and the first that fails gives the reason: the archive opens, has
// no repeated entries, lists a root "metadata.json", and that entry extracts, parses and has a
// fitting version. No other entry is extracted.
std::optional<std::string> ASCIoAlgorithm::archiveRefusal(const std::string& path) const
{
    const Compression::zip::ZipArchive archive(path, Compression::zip::ZipArchive::OpenExisting);
    if (!archive.isOpen())
        return "it is no readable zip archive (" + archive.openError() + ")";
    // Asked first so that probing another tool's archive logs no missing entry.
    if (std::string repeated = archive.repeatedEntryReason(); !repeated.empty())
        return repeated;
    const std::vector<std::string> entries = archive.entryNames();
    // Compares whole entry names, so "folder/metadata.json" does not count as the root file.
    if (std::find(entries.begin(), entries.end(), "metadata.json") == entries.end())
        return std::string("it is no collection archive: it has no root metadata.json");
    // Uses the limits of the parameters, so even a mere probe of a file cannot inflate this entry
    // without bound.
    const auto bytes = archive.extractSingle("metadata.json", extractionLimits());
    if (!bytes)
        return "its root metadata.json cannot be read: " + bytes.error().message;
    // The view refers to the extracted bytes without copying them, so `bytes` has to live until
    // the read returns.
    const auto metadata = ArchiveRootMetadata::read(
        std::string_view(reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size()));
    if (!metadata)
        return "its root metadata.json cannot be read: " + metadata.error();
    if (!isFileVersionCompatible(*metadata.value()))
        return std::string("its root metadata.json does not give the version \"1.0\" that this reader reads");
    return std::nullopt;
}

void ASCIoAlgorithm::read()
{
    const Filesystem::Path location(this->location());
    if (!location.isFile())
        return;
    // The host offers files by their extension in any case; "x.ZIP" is an archive as well.
    const std::string extension = String::toLowerCopy(location.extension());
    const std::vector<std::string> supported = supportedFileExtensions();
    if (std::find(supported.begin(), supported.end(), extension) == supported.end())
        return;
    // Cleared before either reader starts, so that one that fails does not leave the collection or
    // the list of dropped parts of an earlier run to pass for its own.
    m_importResult.reset();
    m_dropped.clear();
    if (extension == "zip")
        readZip();
    else if (extension == "brx")
        readBrx();
    else
        Log::error(logCategory, "Cannot read unsupported file format: \"" + extension + "\"");
}

void ASCIoAlgorithm::write()
{
    const Filesystem::Path location(this->location());
    // Null for the importer, which has nothing to write.
    if (!m_exportCollection)
        return;
    if (location.empty())
    {
        Log::error(logCategory, "Cannot write: no location is given");
        return;
    }
    // Refused in the words of the host's --save: a folder, a FIFO, a device or a socket, and a
    // file with other hard links.
    if (const std::optional<std::string> refusal = Filesystem::saveRefusal(location))
    {
        Log::error(logCategory, *refusal);
        return;
    }
    // Keeps the spelling of the location for the error message; the comparisons use a lower-case
    // copy, so "x.ZIP" is written as an archive too.
    const std::string extension = location.extension();
    if (String::toLowerCopy(extension) == "zip")
        writeZip();
    else if (String::toLowerCopy(extension) == "brx")
        writeBrx();
    else
        Log::error(logCategory, "Cannot write unsupported file format: \"" + extension + "\"");
}
}    // namespace Revududu
