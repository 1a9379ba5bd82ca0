// STL bytes (binary or ASCII): whatever reads as a mesh writes as binary STL that reads back
// as the same triangles, corner for corner, so a mesh opened and saved loses nothing; what
// does not read says why.
#include "platform/algo/StlFormat.h"
#include "platform/core/ByteBufferOutputStream.h"
#include "platform/data/Mesh.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
bool sameTriangles(const Revududu::Mesh& a, const Revududu::Mesh& b)
{
    if (a.numberOfFaces() != b.numberOfFaces())
        return false;
    for (int f = 0; f < a.numberOfFaces(); ++f)
        for (std::size_t k = 0; k < 3; ++k)
            if (a.vertex(int(a.faceVertices(f)[k])) != b.vertex(int(b.faceVertices(f)[k])))
                return false;
    return true;
}
}    // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Revududu;
    std::string error;
    const std::unique_ptr<Mesh> mesh = StlFormat::read(ByteBufferView(data, size), error);
    if (!mesh)
    {
        if (error.empty())
        {
            std::fprintf(stderr, "no mesh and no reason\n");
            std::abort();
        }
        return 0;
    }
    ByteBuffer written;
    ByteBufferOutputStream out(written);
    if (const std::string refusal = StlFormat::writeBinary({mesh.get()}, out); !refusal.empty())
    {
        std::fprintf(stderr, "a mesh read from STL cannot be written as STL: %s\n", refusal.c_str());
        std::abort();
    }
    const std::unique_ptr<Mesh> again = StlFormat::read(ByteBufferView(written), error);
    if (!again || !sameTriangles(*mesh, *again))
    {
        std::fprintf(stderr, "the written mesh does not read back as itself: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
