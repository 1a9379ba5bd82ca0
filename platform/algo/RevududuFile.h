#pragma once

#include "platform/algo/RevududuFilePlugin.h"
#include "platform/core/ByteBuffer.h"
#include "platform/core/ByteReader.h"
#include "platform/core/Properties.h"
#include "platform/data/DataList.h"
#include "platform/data/OwningDataList.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
class ByteWriter;
class Progress;

/// The host's container file: a list of data elements and a tree of file properties, in a
/// byte buffer or in a file.
///
/// Format (version 1), all numbers little-endian of fixed width, texts as a 32-bit length and
/// their bytes, property trees as PropertiesBinary writes them:
///   magic "RVDDBRX" and a zero byte; u32 format version;
///   u8 whether file properties follow, then a u64 length and the tree;
///   one block per element: u32 block type, u64 length of the rest of the block, the element's
///   name, a u64 payload length and the payload, then a u64 length and the element's custom
///   properties (its data components);
///   the end marker: block type 0 with length 0.
/// A file therefore knows where it ends; getReadPosition() tells how many bytes a load used,
/// so a file nested in a block of another is read exactly.
///
/// The host encodes image sets, meshes, point clouds and graphs itself (block types 1 to 4);
/// everything else goes through the registered plug-ins. An intact block of a type that no
/// plug-in reads is kept as an UnknownBlock, with a warning (of a file nested in a block, the
/// plug-in reading the block gives it), and written back as it was, custom properties included.
/// A null element, and an element whose block cannot be read, keep their place as an empty
/// slot, so that the positions of the others do not move. An element dropped so, or that its
/// plug-in reads only in part, is logged as a warning (unless a DroppedNamedByCaller lives) and
/// listed by droppedElements(), so that a caller can tell a load that lost data from a complete
/// one; those warnings group by kind across the file (GroupedWarnings), as do the plug-ins'
/// warnings of what each structure holds. The reason an element is dropped for is the root
/// cause: the damage of a file nested in its block, else the first error that its plug-in logged
/// as it failed.
///
/// Reading never trusts the bytes: every length and count is checked against the bytes left
/// before anything is allocated, image sizes against overflow, nesting of files inside blocks
/// is capped at maxNesting. A file that is cut short or whose framing is corrupt loads nothing:
/// load() returns none and logs why (level 4, category "IO.RevududuFile"), unless the caller
/// asked to recover what is readable (setRecoverReadable).
class RevududuFile
{
public:
    static constexpr std::uint32_t formatVersion = 1;
    /// How deeply files may nest inside blocks of other files (a set of sets of ...).
    static constexpr int maxNesting = 16;

    /// On a byte buffer that the caller keeps alive: save() fills it, load() reads it.
    explicit RevududuFile(ByteBuffer& buffer);
    /// On bytes that the caller keeps alive, only to load(); save() fails.
    explicit RevududuFile(ByteBufferView bytes);
    /// On a stream that the caller keeps alive, only to save() at its position; the stream must
    /// be seekable, as lengths are filled in after their content. load() fails.
    explicit RevududuFile(std::ostream& out);
    /// On a file: save() writes it, load() reads it.
    explicit RevududuFile(std::string path);
    ~RevududuFile();
    RevududuFile(const RevududuFile&) = delete;
    RevududuFile& operator=(const RevududuFile&) = delete;

    /// The file properties: set before save(), read after load(); null when there are none.
    Properties* fileProperties() { return m_fileProperties.get(); }
    const Properties* fileProperties() const { return m_fileProperties.get(); }
    void setFileProperties(Properties properties);

    /// Recorded and reported by compressionOptions(); this host stores files uncompressed.
    void setCompressionOptions(int mode, int level, int blockSize, int threads);
    std::array<int, 4> compressionOptions() const { return m_compressionOptions; }

    /// Whether load() recovers what it can of a damaged file instead of refusing it: a block
    /// whose framing is corrupt keeps its place empty, corrupt file properties are left out, and
    /// a file cut short or whose framing breaks off gives the elements before the damage; each
    /// is listed by droppedElements(). Files nested in its blocks are read so as well. Off by
    /// default; a file whose header is damaged is refused either way. A block that the file
    /// ends inside is given to its reader as far as it goes, for what of it can be read.
    void setRecoverReadable(bool recover) { m_recoverReadable = recover; }

    /// The sink that a load reports to as it reads the file's bytes, a save per element, and
    /// plug-ins within their blocks; not owned, may be null.
    void setProgress(Progress* progress) { m_progress = progress; }

    /// Writes the elements in order, with the file properties, streaming them to a file or a
    /// stream (a block's pixels go out as they are, never copied into the whole file first).
    /// False, with the reason logged and a file at the path left as it was, when an element
    /// cannot be written, memory for it running out included.
    bool save(const DataList& data);
    /// Reads the elements (−1: all of them; otherwise only the one at that position) and the
    /// file properties. None when the bytes are not a complete, readable file.
    std::optional<OwningDataList> load(int index = -1);
    /// How many bytes the last successful load() read, up to and including the end marker.
    std::uint64_t getReadPosition() const { return m_readPosition; }
    /// What the last load() left out, one line per element whose block could not be read: its
    /// position, name and block type, and why ("element 2 (\"Liver\", block type 2): its content
    /// is corrupt"), one per part that a plug-in could not read (reportDroppedPart), and, when
    /// recovering, one per damaged part of the file itself ("block 3: its framing is corrupt",
    /// "the file from block 4 on: it ends before its end marker"). Elements
    /// of files nested in its blocks count too, named after the element of this file that holds
    /// them ("element 0 (...), element 3 (...): ...").
    const std::vector<std::string>& droppedElements() const { return m_dropped; }

    /// For a plug-in reading a block: the element it makes goes without a part that the block
    /// holds (`part`: "structure 2 (\"L3\")", say), and why. Every file being read on this
    /// thread lists it among droppedElements() as it lists an element it drops, the part after
    /// the element's path ("element 0 (...), structure 2 (\"L3\"): why"), and it is logged as a
    /// warning (unless a DroppedNamedByCaller lives). Does nothing when no block is being read.
    static void reportDroppedPart(const std::string& part, const std::string& why);

    /// Whether a DroppedNamedByCaller lives on this thread: a plug-in that logged why it fails
    /// to read a part it then drops leaves those lines out, as the caller names the part alone.
    static bool droppedNamedByCaller();
    /// How many parts the innermost file being read on this thread has listed as dropped so
    /// far (0 when none is being read): a plug-in compares two counts to learn whether a step of
    /// its read dropped any.
    static std::size_t partsDroppedSoFar();

    /// While one lives on this thread, the files read on it log nothing of what they drop:
    /// neither their warnings nor what a plug-in logged as it failed to read an element, or a
    /// part of one, that is dropped for it. droppedElements() alone names each part, with its
    /// reason: for a caller that tells a user of each part itself, so that it is told once.
    class DroppedNamedByCaller
    {
    public:
        DroppedNamedByCaller();
        ~DroppedNamedByCaller();
        DroppedNamedByCaller(const DroppedNamedByCaller&) = delete;
        DroppedNamedByCaller& operator=(const DroppedNamedByCaller&) = delete;

    private:
        bool m_wasNamedByCaller;
    };

    /// Takes ownership of a file plug-in; the host asks it for the blocks of its types.
    static void addPlugin(std::unique_ptr<RevududuFilePlugin> plugin);
    /// The plug-ins added so far, in order.
    static std::vector<RevududuFilePlugin*> plugins();
    /// Destroys every plug-in; a host does this before it unloads the libraries that made them.
    static void clearPlugins();

private:
    std::string source() const;
    /// What a load or save reports it is doing ("Reading spine.brx").
    std::string progressDescription(const char* doing) const;
    bool encode(const DataList& data, ByteWriter& out);
    /// Writes the block of one element; "" on success, else why it cannot be saved.
    std::string encodeBlock(const Data* element, std::size_t index, ByteWriter& out);
    std::optional<OwningDataList> decode(ByteBufferView bytes, int index);
    /// The element of one block, or null (with a warning) when it cannot be read; a block kept
    /// unread takes its custom properties over.
    std::unique_ptr<Data> readElement(std::uint32_t blockType, std::string name, ByteReader payload,
                                      Properties custom, std::size_t position);
    /// Recovering a file cut short inside a block: the element of what is left of the block
    /// (`rest`, from its name on) when a plug-in or the host reads it, files nested in it
    /// recovering too; null for a block of a type no plug-in reads.
    std::unique_ptr<Data> readCutBlock(std::uint32_t blockType, ByteReader rest, std::size_t position);
    /// Warns of the blocks kept unread by the load, the first few named and the rest counted.
    void warnOfKeptBlocks();

    ByteBuffer* m_buffer = nullptr;
    std::optional<ByteBufferView> m_view;
    std::ostream* m_stream = nullptr;
    std::string m_path;
    std::unique_ptr<Properties> m_fileProperties;
    std::array<int, 4> m_compressionOptions{0, 0, 0, 0};
    Progress* m_progress = nullptr;
    bool m_recoverReadable = false;
    std::uint64_t m_readPosition = 0;
    std::vector<std::string> m_dropped;
    /// The blocks of a type no plug-in reads that the load kept, named for the warning.
    std::vector<std::string> m_keptUnread;
};
}    // namespace Revududu
