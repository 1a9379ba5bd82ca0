/*
 * Wraps a single-level 3-D texture whose size and format are fixed when create() makes its
 * storage. create() checks the size before making any GL object, then fills the storage through
 * upload() or with zeros. upload() and download() move the whole texture using m_format and
 * m_size, so the caller's memory must hold byteSize() bytes.
 */
#include "platform/gl/Texture3D.h"

#include "platform/gl/Context.h"

#include <epoxy/gl.h>

namespace Revududu::GL
{
Texture3D::Texture3D(unsigned id, const TextureFormat& format, const Eigen::Vector3i& size)
    : m_id(id)
    , m_format(format)
    , m_size(size)
{
}

Texture3D::~Texture3D()
{
    Context::deleteObject(ObjectKind::Texture, m_id);
}

std::unique_ptr<Texture3D> Texture3D::create(const TextureFormat& format, const Eigen::Vector3i& size,
                                             const void* texels)
{
    Context* context = Context::current();
    if (!context || (size.array() < 1).any())
        return nullptr;
    GLint limit = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &limit);
    if ((size.array() > limit).any())
        return nullptr;
    GLuint id = 0;
    glCreateTextures(GL_TEXTURE_3D, 1, &id);
    std::unique_ptr<Texture3D> texture(new Texture3D(id, format, size));
    glTextureStorage3D(id, 1, format.internalFormat, size[0], size[1], size[2]);
    // Integer textures sample only without filtering; nearest suits every format.
    glTextureParameteri(id, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(id, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Fresh storage has undefined texels; glClearTexImage writes zeros when its data pointer is
    // null.
    if (texels)
        texture->upload(texels);
    else
        glClearTexImage(id, 0, format.format, format.type, nullptr);
    if (!context->checkErrors("Making a 3-D texture"))
        return nullptr;
    return texture;
}

std::size_t Texture3D::byteSize() const
{
    // Each factor is widened before multiplying: 2048 texels along each axis make 8,589,934,592,
    // beyond a 32-bit int.
    return std::size_t(m_size[0]) * std::size_t(m_size[1]) * std::size_t(m_size[2]) * m_format.bytesPerTexel();
}

bool Texture3D::upload(const void* texels)
{
    Context* context = Context::current();
    if (!context)
        return false;
    glTextureSubImage3D(m_id, 0, 0, 0, 0, m_size[0], m_size[1], m_size[2], m_format.format, m_format.type, texels);
    return context->checkErrors("Uploading a 3-D texture");
}

bool Texture3D::download(void* texels) const
{
    Context* context = Context::current();
    if (!context)
        return false;
    // Given the buffer's size, the driver raises an error instead of writing past it.
    glGetTextureImage(m_id, 0, m_format.format, m_format.type, GLsizei(byteSize()), texels);
    return context->checkErrors("Reading a 3-D texture");
}

void Texture3D::bind(unsigned unit) const
{
    if (Context::current())
        glBindTextureUnit(unit, m_id);
}

void Texture3D::bindImage(unsigned unit, bool write) const
{
    // GL_TRUE binds the texture as layered, which exposes all slices; the layer argument 0 is then
    // ignored.
    if (Context::current())
        glBindImageTexture(unit, m_id, 0, GL_TRUE, 0, write ? GL_WRITE_ONLY : GL_READ_ONLY, m_format.internalFormat);
}
}    // namespace Revududu::GL
