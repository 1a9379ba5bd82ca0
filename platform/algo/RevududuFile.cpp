#include "platform/algo/RevududuFile.h"

#include "platform/algo/BlockPayloadStream.h"
#include "platform/algo/BuiltinBlocks.h"
#include "platform/algo/UnknownBlock.h"
#include "platform/core/ByteReader.h"
#include "platform/core/ByteWriter.h"
#include "platform/core/Filesystem.h"
#include "platform/core/GroupedWarnings.h"
#include "platform/core/HeldLog.h"
#include "platform/core/HostJournal.h"
#include "platform/core/Log.h"
#include "platform/core/MappedFile.h"
#include "platform/core/MemoryInputStream.h"
#include "platform/core/ProgressCounter.h"
#include "platform/core/PropertiesBinary.h"
#include "platform/core/String.h"
#include "platform/data/Data.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <ostream>
#include <string>
#include <utility>

namespace Revududu
{
namespace
{
constexpr const char* revududuFileLogCategory = "IO.RevududuFile";
constexpr char magic[8] = {'R', 'V', 'D', 'D', 'B', 'R', 'X', '\0'};

struct Plugins
{
    std::mutex mutex;
    std::vector<std::unique_ptr<RevududuFilePlugin>> owned;
};

Plugins& pluginStore()
{
    static Plugins p;
    return p;
}

/// How many files are being read on this thread, one inside a block of the other.
thread_local int g_nesting = 0;
/// The dropped-element lists of the files being read on this thread, outermost first, and the
/// element that each of them is reading: an element dropped deep inside is reported to every
/// file that holds it, named by the path of elements from that file down.
thread_local std::vector<std::vector<std::string>*> g_droppedLists;
thread_local std::vector<std::string> g_elementsBeingRead;

/// Lists what was dropped, `tail` after the path of the element being read, for every file.
void reportDropped(const std::string& tail)
{
    for (std::size_t level = 0; level < g_droppedLists.size() && level < g_elementsBeingRead.size(); ++level)
    {
        std::string line;
        for (std::size_t inner = level; inner < g_elementsBeingRead.size(); ++inner)
            line += (line.empty() ? "" : ", ") + g_elementsBeingRead[inner];
        g_droppedLists[level]->push_back(line + tail);
    }
}

/// Lists a part of the file being read that is left out, outside any of its elements (a run of
/// blocks, its file properties), for it and every file that holds it.
void reportDroppedOfFile(const std::string& part)
{
    for (std::size_t level = 0; level < g_droppedLists.size(); ++level)
    {
        std::string line;
        for (std::size_t inner = level; inner < g_elementsBeingRead.size(); ++inner)
            line += g_elementsBeingRead[inner] + ", ";
        g_droppedLists[level]->push_back(line + part);
    }
}

/// Whether the outermost file being read on this thread recovers what it can of damage: the
/// files nested in its blocks do so as well.
thread_local bool g_recovering = false;

/// Whether a caller names what the files read on this thread drop (DroppedNamedByCaller).
thread_local bool g_droppedNamedByCaller = false;
/// Why the last file nested in a block being read on this thread could not be read, for the
/// element of that block to be dropped for.
thread_local std::optional<std::string> g_nestedReadFailure;

/// Warns of what was dropped, "<owner><line>", grouped with the others of its kind across the
/// file (GroupedWarnings): a file that lost a thousand structures warns in a few lines.
void warnOfDropped(const std::string& owner, const std::string& line, const std::string& rest)
{
    if (!g_droppedNamedByCaller)
        GroupedWarnings::warn(revududuFileLogCategory, owner, line, rest);
}

RevududuFilePlugin* pluginSaving(const Data& data, std::uint32_t& blockType)
{
    for (RevududuFilePlugin* plugin : RevududuFile::plugins())
        if ((blockType = plugin->saveType(&data)) != 0)
            return plugin;
    return nullptr;
}

RevududuFilePlugin* pluginReading(std::uint32_t blockType)
{
    for (RevududuFilePlugin* plugin : RevududuFile::plugins())
        for (std::uint32_t type : plugin->blockTypes())
            if (type == blockType)
                return plugin;
    return nullptr;
}

/// Why an element of a file nested in a block could not be saved, for the file that holds it
/// to report: the path of elements from that file down, and the reason.
struct SaveFailure
{
    std::string elements;
    std::string reason;
};
thread_local std::optional<SaveFailure> g_saveFailure;
/// How many files are being saved on this thread, one inside a block of the other.
thread_local int g_savesInProgress = 0;

struct SaveNesting
{
    SaveNesting() { ++g_savesInProgress; }
    ~SaveNesting() { --g_savesInProgress; }
    SaveNesting(const SaveNesting&) = delete;
    SaveNesting& operator=(const SaveNesting&) = delete;
    bool isNested() const { return g_savesInProgress > 1; }
};

std::string describe(const Data* data, std::size_t index)
{
    return fmt::format("element {} (\"{}\")", index, data ? String::shortenedName(data->name()) : std::string());
}
}    // namespace

RevududuFile::RevududuFile(ByteBuffer& buffer)
    : m_buffer(&buffer)
{
}

RevududuFile::RevududuFile(ByteBufferView bytes)
    : m_view(bytes)
{
}

RevududuFile::RevududuFile(std::ostream& out)
    : m_stream(&out)
{
}

RevududuFile::RevududuFile(std::string path)
    : m_path(std::move(path))
{
}

RevududuFile::~RevududuFile() = default;

void RevududuFile::setFileProperties(Properties properties)
{
    m_fileProperties = std::make_unique<Properties>(std::move(properties));
}

void RevududuFile::setCompressionOptions(int mode, int level, int blockSize, int threads)
{
    m_compressionOptions = {mode, level, blockSize, threads};
}

std::string RevududuFile::progressDescription(const char* doing) const
{
    return m_path.empty() ? fmt::format("{} the elements of a block", doing) : fmt::format("{} {}", doing, m_path);
}

std::string RevududuFile::source() const
{
    return m_buffer || m_view ? std::string("in memory") : m_stream ? std::string("in a stream") : m_path;
}

bool RevududuFile::save(const DataList& data)
{
    if (m_view)
    {
        Log::error(revududuFileLogCategory, "Cannot save RevududuFile in memory: its bytes are read only");
        return false;
    }
    if (m_buffer)
    {
        m_buffer->clear();
        ByteWriter out(*m_buffer);
        return encode(data, out);
    }
    if (m_stream)
    {
        ByteWriter out(*m_stream);
        return encode(data, out) && out.finish();
    }
    bool encodeFailed = false;
    const bool written = Filesystem::replaceFileContent(m_path, [&](std::ostream& stream) {
        ByteWriter out(stream);
        const bool encoded = encode(data, out);
        encodeFailed = !encoded && !out.failed();
        return out.finish() && encoded;
    });
    // An element that cannot be encoded has been reported already.
    if (!written && !encodeFailed)
        Log::error(revududuFileLogCategory,
                   fmt::format("Cannot write RevududuFile {}: {}", m_path, Filesystem::replacementFailure()));
    return written;
}

bool RevududuFile::encode(const DataList& data, ByteWriter& out)
{
    const SaveNesting nesting;
    out.writeBytes(magic, sizeof(magic));
    out.write(formatVersion);
    out.writeBool(m_fileProperties != nullptr);
    if (m_fileProperties)
    {
        const std::uint64_t start = out.beginLength();
        PropertiesBinary::write(out, *m_fileProperties);
        out.endLength(start);
    }
    ProgressCounter writing(m_progress, data.size(), progressDescription("Writing"));
    std::size_t index = 0;
    for (const Data* element : data)
    {
        g_saveFailure.reset();
        std::string error = encodeBlock(element, index, out);
        writing.add();
        if (out.failed())
            return false;
        if (!error.empty())
        {
            // An element of a file nested in the block failed first: its path and reason.
            SaveFailure failure{describe(element, index), std::move(error)};
            if (g_saveFailure)
                failure = {failure.elements + ", " + g_saveFailure->elements, g_saveFailure->reason};
            // A nested file leaves the report to the file that holds it.
            g_saveFailure.reset();
            if (nesting.isNested())
                g_saveFailure = std::move(failure);
            else
                Log::error(revududuFileLogCategory, fmt::format("Cannot save {} in RevududuFile {}: {}", failure.elements,
                                                                source(), failure.reason));
            return false;
        }
        ++index;
    }
    out.write<std::uint32_t>(BuiltinBlocks::End);
    out.write<std::uint64_t>(0);
    return !out.failed();
}

std::string RevududuFile::encodeBlock(const Data* element, std::size_t index, ByteWriter& out)
{
    std::uint32_t blockType = BuiltinBlocks::EmptySlot;
    RevududuFilePlugin* plugin = element ? pluginSaving(*element, blockType) : nullptr;
    if (element && !plugin)
        blockType = BuiltinBlocks::typeOf(*element);
    if (blockType == BuiltinBlocks::End)
        return "no plug-in saves elements of this type";
    try
    {
        out.write(blockType);
        const std::uint64_t blockStart = out.beginLength();
        out.writeString(element ? element->name() : std::string());
        const std::uint64_t payloadStart = out.beginLength();
        if (plugin)
        {
            BlockPayloadStream stream(out);
            if (!plugin->save(element, stream, m_progress) || !stream)
                return out.failed() ? std::string()
                                    : fmt::format("the plug-in of block type {} failed to save it", blockType);
        }
        else if (element)
            if (std::string error = BuiltinBlocks::write(*element, out); !error.empty())
                return error;
        out.endLength(payloadStart);
        Properties custom;
        // A block kept unread writes its own, not a copy.
        const Properties* written = &custom;
        if (plugin)
            plugin->customPropertiesToSave(element, custom);
        else if (const auto* unknown = dynamic_cast<const UnknownBlock*>(element))
            written = &unknown->customProperties();
        else if (element)
            element->components().configuration(&custom);
        const std::uint64_t customStart = out.beginLength();
        PropertiesBinary::write(out, *written);
        out.endLength(customStart);
        out.endLength(blockStart);
    }
    catch (const std::bad_alloc&)
    {
        const std::string bulk = element ? BuiltinBlocks::bulkDescription(*element) : std::string();
        return bulk.empty() ? "not enough memory to write it" : fmt::format("not enough memory to write its {}", bulk);
    }
    return "";
}

std::optional<OwningDataList> RevududuFile::load(int index)
{
    m_readPosition = 0;
    if (m_buffer)
        return decode(ByteBufferView(*m_buffer), index);
    if (m_view)
        return decode(*m_view, index);
    const int descriptor = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status{};
    const bool opened = descriptor >= 0 && ::fstat(descriptor, &status) == 0;
    if (!opened || !S_ISREG(status.st_mode))
    {
        const std::string why = opened ? std::string("it is no regular file") : std::string(std::strerror(errno));
        if (descriptor >= 0)
            ::close(descriptor);
        Log::error(revududuFileLogCategory, fmt::format("Cannot open RevududuFile {}: {}", m_path, why));
        return std::nullopt;
    }
    // Mapped rather than read: the decoders copy straight from the file's pages.
    const std::size_t size = std::size_t(status.st_size);
    void* mapped = size ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0) : nullptr;
    const int mapError = errno;
    ::close(descriptor);
    if (mapped == MAP_FAILED)
    {
        // Under an address-space limit the mapping of a large file is what runs out.
        Log::error(revududuFileLogCategory,
                   fmt::format("Cannot read RevududuFile {}: {}", m_path,
                               mapError == ENOMEM ? fmt::format("not enough memory to read its {} bytes", size)
                                                  : std::string(std::strerror(mapError))));
        return std::nullopt;
    }
    // The decoders hand the file's pages back to the system as they pass them.
    const MappedFile passing(static_cast<const std::uint8_t*>(mapped), size);
    std::optional<OwningDataList> loaded = decode(ByteBufferView(static_cast<const std::uint8_t*>(mapped), size), index);
    if (mapped)
        ::munmap(mapped, size);
    return loaded;
}

std::optional<OwningDataList> RevududuFile::decode(ByteBufferView bytes, int index)
{
    m_dropped.clear();
    m_keptUnread.clear();
    // The warnings of one kind that the plug-ins give per part (a structure's content kept
    // unread, say) group across the whole file, before its own of the blocks it kept.
    std::optional<GroupedWarnings> grouped(std::in_place);
    struct NestingGuard
    {
        NestingGuard(std::vector<std::string>& dropped, bool recovering)
            : m_wasRecovering(g_recovering)
        {
            ++g_nesting;
            g_droppedLists.push_back(&dropped);
            g_recovering = recovering;
        }
        ~NestingGuard()
        {
            --g_nesting;
            g_droppedLists.pop_back();
            g_recovering = m_wasRecovering;
        }
        bool m_wasRecovering;
    } nesting(m_dropped, m_recoverReadable || g_recovering);
    auto corrupt = [&](const ByteReader& in, const std::string& what) {
        const std::string damage = fmt::format("{} (at byte {})", what, in.position());
        Log::error(revududuFileLogCategory, fmt::format("Cannot read RevududuFile {}: {}", source(), damage));
        if (!g_elementsBeingRead.empty())
            g_nestedReadFailure = damage;
        return std::nullopt;
    };
    // Recovering, damage past the header leaves out what it spoils and the load goes on.
    auto leftOut = [&](const ByteReader& in, const std::string& part, const std::string& what) {
        warnOfDropped(fmt::format("RevududuFile {}: ", source()),
                      fmt::format("{} left out: {} (at byte {})", part, what, in.position()), "damaged parts left out");
        reportDroppedOfFile(fmt::format("{}: {}", part, what));
    };
    ByteReader in(bytes);
    if (g_nesting > maxNesting)
        return corrupt(in, fmt::format("files nest more than {} levels deep", maxNesting));
    char fileMagic[sizeof(magic)] = {};
    in.readArray(fileMagic, sizeof(fileMagic));
    if (in.failed() || std::memcmp(fileMagic, magic, sizeof(magic)) != 0)
        return corrupt(in, "it is not a RevududuFile");
    const auto version = in.read<std::uint32_t>();
    if (in.failed() || version == 0 || version > formatVersion)
        return corrupt(in, fmt::format("format version {} is not supported (this host reads 1 to {})", version,
                                       formatVersion));
    std::unique_ptr<Properties> fileProperties;
    if (in.readBool())
    {
        ByteReader section = in.readSection();
        std::optional<Properties> tree = PropertiesBinary::read(section);
        if (tree && section.remaining() == 0)
            fileProperties = std::make_unique<Properties>(std::move(*tree));
        else if (!g_recovering)
            return corrupt(in, "the file properties are corrupt");
        else
            leftOut(in, "the file properties", "they are corrupt");
    }
    OwningDataList list;
    ProgressCounter reading(m_progress, bytes.size(), progressDescription("Reading"));
    for (int position = 0;; ++position)
    {
        reading.setDone(in.position());
        const auto blockType = in.read<std::uint32_t>();
        const auto blockLength = in.read<std::uint64_t>();
        std::string damage;
        if (in.failed())
            damage = "it ends before its end marker";
        else if (blockType == BuiltinBlocks::End)
        {
            if (blockLength == 0)
                break;
            damage = "its end marker is corrupt";
        }
        else if (blockLength > in.remaining())
            damage = fmt::format("block {} is longer than the bytes left", position);
        if (!damage.empty())
        {
            if (!g_recovering)
                return corrupt(in, damage);
            const bool cutInBlock = !in.failed() && blockType != BuiltinBlocks::End;
            leftOut(in,
                    cutInBlock ? fmt::format("the end of block {} and what follows it", position)
                               : fmt::format("the file from block {} on", position),
                    damage);
            if (cutInBlock && (index < 0 || position == index))
                list.add(readCutBlock(blockType, in.take(in.remaining()), std::size_t(position)));
            break;
        }
        ByteReader block = in.take(blockLength);
        std::string name = block.readString();
        ByteReader payload = block.readSection();
        ByteReader customSection = block.readSection();
        std::optional<Properties> custom = PropertiesBinary::read(customSection);
        const bool framed = !block.failed() && block.remaining() == 0 && custom && customSection.remaining() == 0;
        if (!framed && !g_recovering)
            return corrupt(in, fmt::format("block {} is corrupt", position));
        if (index >= 0 && position != index)
            continue;
        if (!framed)
        {
            // Its length holds: the blocks after it are still found.
            leftOut(in, fmt::format("block {}", position), "its framing is corrupt");
            list.add(nullptr);
            continue;
        }

        list.add(blockType == BuiltinBlocks::EmptySlot
                     ? nullptr
                     : readElement(blockType, std::move(name), payload, std::move(*custom), std::size_t(position)));
    }
    m_fileProperties = std::move(fileProperties);
    m_readPosition = in.position();
    grouped.reset();
    warnOfKeptBlocks();
    reading.setDone(bytes.size());
    return list;
}

void RevududuFile::warnOfKeptBlocks()
{
    String::forFirstNamed(
        m_keptUnread,
        [this](const std::string& element) {
            Log::warning(revududuFileLogCategory,
                         fmt::format("RevududuFile {}: {} kept unread: no plug-in reads this block type", source(),
                                     element));
        },
        [this](const std::string& more) {
            Log::warning(revududuFileLogCategory,
                         fmt::format("RevududuFile {}: {} more elements kept unread: "
                                     "no plug-in reads their block types",
                                     source(), more));
        });
    m_keptUnread.clear();
}

std::unique_ptr<Data> RevududuFile::readElement(std::uint32_t blockType, std::string name, ByteReader payload,
                                               Properties custom, std::size_t position)
{
    struct ElementBeingRead
    {
        explicit ElementBeingRead(std::string description) { g_elementsBeingRead.push_back(std::move(description)); }
        ~ElementBeingRead() { g_elementsBeingRead.pop_back(); }
    };
    const std::string label =
        fmt::format("element {} (\"{}\", block type {})", position, String::shortenedName(name), blockType);
    const ElementBeingRead reading(label);
    auto skipped = [&](const std::string& why) {
        warnOfDropped(fmt::format("RevududuFile {}: ", source()), label + " skipped: " + why, "elements skipped");
        reportDropped(": " + why);
        return std::unique_ptr<Data>();
    };
    std::unique_ptr<Data> element;
    RevududuFilePlugin* plugin = nullptr;
    if (blockType <= BuiltinBlocks::GraphBlock)
    {
        element = BuiltinBlocks::read(BuiltinBlocks::BlockType(blockType), payload);
        if (!element || payload.remaining() != 0)
            return skipped("its content is corrupt");
    }
    else if (!(plugin = pluginReading(blockType)))
    {
        // Kept, so that saving the file again writes it back as it came. Of a file nested in a
        // block, the plug-in reading the block says what becomes of it.
        if (g_nesting == 1)
            m_keptUnread.push_back(label);
        ByteBuffer kept(payload.remaining());
        payload.readArray(kept.data(), kept.size());
        element = std::make_unique<UnknownBlock>(blockType, std::move(kept), std::move(custom));
        element->setName(std::move(name));
        return element;
    }
    else
    {
        element.reset(plugin->loadInstance(blockType, 0));
        if (!element)
            return skipped("its plug-in made no element for it");
        MemoryInputStream stream(payload.current(), payload.remaining());
        // What the plug-in logs as it fails goes into the reason the element is dropped for.
        HeldLog pluginLog;
        g_nestedReadFailure.reset();
        const bool read = plugin->load(blockType, element.get(), stream, m_progress);
        const std::optional<std::string> nestedFailure = std::exchange(g_nestedReadFailure, std::nullopt);
        if (!read)
        {
            const std::string cause = pluginLog.firstError();
            const std::string why = nestedFailure ? "the file it holds cannot be read: " + *nestedFailure
                                    : cause.empty() ? std::string("its plug-in could not read it")
                                                    : "its plug-in could not read it: " + cause;
            if (g_droppedNamedByCaller)
                pluginLog.discard();
            else
                pluginLog.release();
            return skipped(why);
        }
        pluginLog.release();
    }
    element->setName(std::move(name));
    element->components().configure(&custom);
    if (plugin && !plugin->loadCustomProperties(element.get(), &custom))
        return skipped("its plug-in could not read its custom properties");
    return element;
}

std::unique_ptr<Data> RevududuFile::readCutBlock(std::uint32_t blockType, ByteReader rest, std::size_t position)
{
    std::string name = rest.readString();
    const auto payloadLength = rest.read<std::uint64_t>();
    // Kept unread, a cut payload would be written back as if it were whole.
    if (rest.failed() || blockType == BuiltinBlocks::EmptySlot ||
        (blockType > BuiltinBlocks::GraphBlock && !pluginReading(blockType)))
        return nullptr;
    return readElement(blockType, std::move(name), rest.take(std::min<std::uint64_t>(payloadLength, rest.remaining())),
                       Properties(), position);
}

void RevududuFile::reportDroppedPart(const std::string& part, const std::string& why)
{
    if (g_elementsBeingRead.empty())
        return;
    warnOfDropped(fmt::format("RevududuFile: {} read without ", g_elementsBeingRead.back()),
                  fmt::format("{}: {}", part, why), "parts");
    reportDropped(", " + part + ": " + why);
}

bool RevududuFile::droppedNamedByCaller()
{
    return g_droppedNamedByCaller;
}

std::size_t RevududuFile::partsDroppedSoFar()
{
    return g_droppedLists.empty() ? 0 : g_droppedLists.back()->size();
}

RevududuFile::DroppedNamedByCaller::DroppedNamedByCaller()
    : m_wasNamedByCaller(std::exchange(g_droppedNamedByCaller, true))
{
}

RevududuFile::DroppedNamedByCaller::~DroppedNamedByCaller()
{
    g_droppedNamedByCaller = m_wasNamedByCaller;
}

void RevududuFile::addPlugin(std::unique_ptr<RevududuFilePlugin> plugin)
{
    if (!plugin)
        return;
    std::string types;
    for (std::uint32_t type : plugin->blockTypes())
        types += (types.empty() ? "" : " ") + std::to_string(type);
    HostJournal::record("RevududuFilePlugin", types);
    std::lock_guard lock(pluginStore().mutex);
    pluginStore().owned.push_back(std::move(plugin));
}

std::vector<RevududuFilePlugin*> RevududuFile::plugins()
{
    std::lock_guard lock(pluginStore().mutex);
    std::vector<RevududuFilePlugin*> result;
    for (const auto& p : pluginStore().owned)
        result.push_back(p.get());
    return result;
}

void RevududuFile::clearPlugins()
{
    std::lock_guard lock(pluginStore().mutex);
    pluginStore().owned.clear();
}
}    // namespace Revududu
