#pragma once

#include "platform/core/NotCopyable.h"
#include "platform/gl/TextureFormat.h"

#include <Eigen/Core>

#include <cstddef>
#include <memory>

namespace Revududu::GL
{
/// A 3-D texture on the GL thread (see Context): storage of a format and size, filled from
/// memory and read back into it. Texels travel tightly packed in the format's memory layout,
/// channels of a texel next to each other, x fastest, then y, then z.
class Texture3D : Utils::NotCopyable
{
public:
    /// A texture of `size` texels holding `texels` (size·bytesPerTexel bytes), or zeros
    /// without them; null without GL on this thread or when the driver cannot make it (a size
    /// beyond its limit, say).
    static std::unique_ptr<Texture3D> create(const TextureFormat& format, const Eigen::Vector3i& size,
                                             const void* texels = nullptr);
    ~Texture3D();

    unsigned id() const { return m_id; }
    const TextureFormat& format() const { return m_format; }
    const Eigen::Vector3i& size() const { return m_size; }
    /// Bytes of all texels in memory.
    std::size_t byteSize() const;

    /// Replaces every texel; false (texture unchanged) without GL on this thread or on a
    /// driver error.
    bool upload(const void* texels);
    /// Copies every texel into `texels` (byteSize() bytes); false without GL or on an error.
    bool download(void* texels) const;
    /// Binds the texture to a texture unit for sampling.
    void bind(unsigned unit) const;
    /// Binds all slices of the texture to an image unit, for a shader's imageStore when
    /// `write`, else for its imageLoad; the shader declares the image in the texture's format.
    void bindImage(unsigned unit, bool write) const;

private:
    Texture3D(unsigned id, const TextureFormat& format, const Eigen::Vector3i& size);

    unsigned m_id;
    TextureFormat m_format;
    Eigen::Vector3i m_size;
};
}    // namespace Revududu::GL
