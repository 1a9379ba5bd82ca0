#pragma once

#include "platform/core/NotCopyable.h"

#include <cstddef>
#include <string>

namespace Revududu::GL
{
class Program;

/// How a buffer's contents are used (OpenGL constants); a hint to the driver.
enum class BufferUsage : unsigned
{
    StaticDraw = 0x88E4,
    DynamicDraw = 0x88E8,
    StreamRead = 0x88E1,
};

/// A shader-storage buffer on the GL thread (see Context): bytes that shaders read and write
/// through a named buffer block ("layout(std430) buffer Input0 { ... };").
///
/// Made empty; allocate() gives it a size, upload() and download() move bytes, bindToBlock()
/// connects it to a block of a compiled program until unbindFromBlock(), release() deletes it
/// (as the destructor does). Without GL on this thread the buffer is not valid and every
/// operation does nothing and answers false.
class ShaderStorageBuffer : Utils::NotCopyable
{
public:
    explicit ShaderStorageBuffer(BufferUsage usage = BufferUsage::StaticDraw);
    ~ShaderStorageBuffer();

    bool isValid() const { return m_id != 0; }
    unsigned id() const { return m_id; }
    std::size_t size() const { return m_size; }

    /// Binds the buffer to the shader-storage target (and unbinds it).
    void bind() const;
    void unbind() const;
    /// Gives the buffer `bytes` bytes of undefined contents.
    bool allocate(std::size_t bytes);
    /// Writes `bytes` bytes at `offset`, which must lie within the allocated size.
    bool upload(const void* data, std::size_t bytes, std::size_t offset = 0);
    /// Reads `bytes` bytes at `offset` after every earlier shader write has finished.
    bool download(void* data, std::size_t bytes, std::size_t offset = 0) const;

    /// Connects the buffer to the storage block `block` of `program`; false when the compiled
    /// program has no such block. Each block of a program keeps its own binding point.
    bool bindToBlock(const Program& program, const std::string& block);
    /// Disconnects the buffer from the binding point of its last bindToBlock().
    void unbindFromBlock();
    /// Deletes the buffer; it is then not valid.
    void release();

private:
    unsigned m_id = 0;
    BufferUsage m_usage;
    std::size_t m_size = 0;
    int m_bindingPoint = -1;
};
}    // namespace Revududu::GL
