/*
 * Owns one OpenGL buffer object and moves bytes between it and memory, addressing it by id rather
 * than through a bound target. The constructor makes the id, and allocate() must succeed before
 * upload() or download() accept more than zero bytes, since both check against m_size.
 * bindToBlock() records the binding point it used so that unbindFromBlock() and release() can
 * clear it.
 */
#include "platform/gl/ShaderStorageBuffer.h"

#include "platform/gl/Context.h"
#include "platform/gl/Program.h"

#include <epoxy/gl.h>

namespace Revududu::GL
{
ShaderStorageBuffer::ShaderStorageBuffer(BufferUsage usage)
    : m_usage(usage)
{
    if (Context::current())
        glCreateBuffers(1, &m_id);
}

ShaderStorageBuffer::~ShaderStorageBuffer()
{
    release();
}

void ShaderStorageBuffer::bind() const
{
    if (m_id && Context::current())
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, m_id);
}

void ShaderStorageBuffer::unbind() const
{
    if (m_id && Context::current())
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

bool ShaderStorageBuffer::allocate(std::size_t bytes)
{
    Context* context = Context::current();
    if (!m_id || !context)
        return false;
    glNamedBufferData(m_id, GLsizeiptr(bytes), nullptr, GLenum(m_usage));
    if (!context->checkErrors("Allocating a shader-storage buffer"))
        return false;
    // Set only after the driver accepted the allocation, because the range checks of upload() and
    // download() rely on it.
    m_size = bytes;
    return true;
}

bool ShaderStorageBuffer::upload(const void* data, std::size_t bytes, std::size_t offset)
{
    Context* context = Context::current();
    if (!m_id || !context || offset + bytes > m_size)
        return false;
    if (bytes > 0)
        glNamedBufferSubData(m_id, GLintptr(offset), GLsizeiptr(bytes), data);
    return context->checkErrors("Uploading to a shader-storage buffer");
}

bool ShaderStorageBuffer::download(void* data, std::size_t bytes, std::size_t offset) const
{
    Context* context = Context::current();
    if (!m_id || !context || offset + bytes > m_size)
        return false;
    // Shader writes are not ordered with buffer reads by default; without this barrier the copy
    // below could return older bytes.
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    if (bytes > 0)
        glGetNamedBufferSubData(m_id, GLintptr(offset), GLsizeiptr(bytes), data);
    return context->checkErrors("Reading a shader-storage buffer");
}

bool ShaderStorageBuffer::bindToBlock(const Program& program, const std::string& block)
{
    if (!m_id || !program.isCompiled() || !Context::current())
        return false;
    const GLuint index = glGetProgramResourceIndex(program.id(), GL_SHADER_STORAGE_BLOCK, block.c_str());
    if (index == GL_INVALID_INDEX)
        return false;
    // The block's index is unique in its program: blocks that declare no binding of their own
    // would otherwise all share binding point 0.
    glShaderStorageBlockBinding(program.id(), index, index);
    // A block with index 2 uses binding point 2, so the buffer goes to that same number.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, index, m_id);
    m_bindingPoint = int(index);
    return true;
}

void ShaderStorageBuffer::unbindFromBlock()
{
    if (m_bindingPoint < 0 || !Context::current())
        return;
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(m_bindingPoint), 0);
    m_bindingPoint = -1;
}

// Clearing the id makes the guards in later calls return early; only the constructor makes one, so
// a released buffer cannot be allocated again.
void ShaderStorageBuffer::release()
{
    unbindFromBlock();
    Context::deleteObject(ObjectKind::Buffer, m_id);
    m_id = 0;
    m_size = 0;
}
}    // namespace Revududu::GL
