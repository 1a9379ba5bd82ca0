/*
 * Moves triangle meshes between memory and STL files, leaving the format itself to StlFormat. The
 * constructor used fixes the mode, and compute() follows it to write() or read(), whose result
 * becomes the status. Both report a failure through failWith(), which logs the reason and returns
 * false. A read leaves its one mesh in m_output, from where takeOutput() moves it out, so it can
 * be taken once per run.
 */
#include "platform/algo/MeshIoAlgorithm.h"

#include "platform/algo/StlFormat.h"
#include "platform/core/Filesystem.h"
#include "platform/core/Log.h"
#include "platform/data/Mesh.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace Revududu
{
namespace
{
constexpr const char* category = "IO.MeshIoAlgorithm";

bool failWith(const std::string& text)
{
    Log::log(Log::Error, category, text);
    return false;
}
}    // namespace

MeshIoAlgorithm::MeshIoAlgorithm()
    : IoAlgorithm(IoMode::Read, FileLocation)
{
}

MeshIoAlgorithm::MeshIoAlgorithm(std::vector<Mesh*> meshes)
    : IoAlgorithm(IoMode::Write, FileLocation)
    , m_meshes(std::move(meshes))
{
}

MeshIoAlgorithm::~MeshIoAlgorithm() = default;

// A null element fails the cast like an element of another type, and then `out` is left untouched.
// With a null `out` the call only tells whether the data fits.
bool MeshIoAlgorithm::createCompatible(const DataList& data, Algorithm** out)
{
    std::vector<Mesh*> meshes;
    for (Data* element : data)
    {
        auto* mesh = dynamic_cast<Mesh*>(element);
        if (!mesh)
            return false;
        meshes.push_back(mesh);
    }
    if (out)
        *out = meshes.empty() ? new MeshIoAlgorithm() : new MeshIoAlgorithm(std::move(meshes));
    return true;
}

void MeshIoAlgorithm::compute()
{
    const bool ok = ioMode() == IoMode::Write ? write() : read();
    setStatus(ok ? Success : Error);
}

OwningDataList MeshIoAlgorithm::takeOutput()
{
    return std::move(m_output);
}

bool MeshIoAlgorithm::write()
{
    if (m_meshes.empty())
        return failWith(fmt::format("Cannot write {}: no mesh given", location()));
    const std::vector<const Mesh*> meshes(m_meshes.begin(), m_meshes.end());
    // Kept outside the lambda so that a reason from the format can be told apart from a failure to
    // replace the file; it is tested first for that purpose.
    std::string refusal;
    const bool written = Filesystem::replaceFileContent(location(), [&](std::ostream& out) {
        refusal = StlFormat::writeBinary(meshes, out);
        return refusal.empty();
    });
    if (!refusal.empty())
        return failWith(fmt::format("Cannot write {}: {}", location(), refusal));
    if (!written)
        return failWith(fmt::format("Cannot write {}: {}", location(), Filesystem::replacementFailure()));
    return true;
}

bool MeshIoAlgorithm::read()
{
    // Emptied first, so that a failed read leaves no mesh of an earlier run behind.
    m_output = OwningDataList();
    std::ifstream in(location(), std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so the position is the file's size; -1 stands for a file
    // that did not open.
    const std::streamoff end = in ? std::streamoff(in.tellg()) : -1;
    if (end < 0 || !Filesystem::Path(location()).isFile())
        return failWith(fmt::format("Cannot open {}", location()));
    const auto size = std::uint64_t(end);
    in.seekg(0);
    // A file that is no STL is refused from its first bytes, however large it is; an STL file
    // is read into a buffer of its size, with no growing on the way.
    ByteBuffer bytes(std::size_t(std::min<std::uint64_t>(size, StlFormat::headBytes)));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    std::string error;
    // If reading the head failed, its bytes mean nothing and the check is skipped; the stream
    // stays failed, and the test after the second read reports it.
    if (in && !StlFormat::mayBeStl(ByteBufferView(bytes), size, error))
        return failWith(fmt::format("Cannot read {}: {}", location(), error));
    const std::size_t head = bytes.size();
    // Resizing keeps the head already read, and the rest goes in behind it. For a file no longer
    // than the head, zero bytes are left to read, which leaves the stream good.
    bytes.resize(std::size_t(size));
    in.read(reinterpret_cast<char*>(bytes.data() + head), std::streamsize(size - head));
    if (!in)
        return failWith(fmt::format("Cannot read {}", location()));
    std::unique_ptr<Mesh> mesh = StlFormat::read(ByteBufferView(bytes), error);
    if (!mesh)
        return failWith(fmt::format("Cannot read {}: {}", location(), error));
    mesh->setName(Filesystem::Path(location()).fullBaseName());
    m_output.add(std::move(mesh));
    return true;
}
}    // namespace Revududu
