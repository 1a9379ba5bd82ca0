#pragma once

#include "platform/core/NotCopyable.h"

#include <Eigen/Core>

#include <memory>

namespace Revududu::GL
{
/// How a texture unit samples, whatever texture it holds: filter (GL_NEAREST or GL_LINEAR,
/// between texels and for minification alike), wrap mode on all three axes (an OpenGL wrap
/// constant) and border colour (read outside the texture under GL_CLAMP_TO_BORDER).
class Sampler : Utils::NotCopyable
{
public:
    /// Null without GL on this thread or for values the driver refuses.
    static std::unique_ptr<Sampler> create(int filter, int wrap, const Eigen::Vector4f& borderColor);
    ~Sampler();

    unsigned id() const { return m_id; }
    void bind(unsigned unit) const;

private:
    explicit Sampler(unsigned id)
        : m_id(id)
    {
    }

    unsigned m_id;
};
}    // namespace Revududu::GL
