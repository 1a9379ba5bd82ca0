/*
 * Creates an OpenGL sampler object whose filter, wrap modes and border colour are set once in
 * create(), and binds it to texture units while a context is current.
 */
#include "platform/gl/Sampler.h"

#include "platform/gl/Context.h"

#include <epoxy/gl.h>

namespace Revududu::GL
{
std::unique_ptr<Sampler> Sampler::create(int filter, int wrap, const Eigen::Vector4f& borderColor)
{
    Context* context = Context::current();
    if (!context)
        return nullptr;
    GLuint id = 0;
    glCreateSamplers(1, &id);
    // Owned from here on, so the null return after a refused parameter still deletes the GL object
    // through the destructor.
    std::unique_ptr<Sampler> sampler(new Sampler(id));
    glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, filter);
    for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glSamplerParameteri(id, axis, wrap);
    glSamplerParameterfv(id, GL_TEXTURE_BORDER_COLOR, borderColor.data());
    if (!context->checkErrors("Making a sampler"))
        return nullptr;
    return sampler;
}

Sampler::~Sampler()
{
    Context::deleteObject(ObjectKind::Sampler, m_id);
}

void Sampler::bind(unsigned unit) const
{
    if (Context::current())
        glBindSampler(unit, m_id);
}
}    // namespace Revududu::GL
