#pragma once

#include "platform/gl/Cuboid.h"
#include "platform/gl/Program.h"

#include <memory>
#include <string>

namespace Revududu::GL
{
class Texture3D;

/// A program that computes a 3-D texture texel by texel with a fragment shader: compute()
/// draws every slice of the target, and the fragment shader's output 0 becomes the texel.
///
/// The host supplies the vertex stage. It hands the fragment shader `in vec3 texCoord`, the
/// texture coordinate of the centre of the texel being computed ((i + 0.5) / n per axis), so
/// a shader finds the texel's world position by a texture-to-world matrix. Uniform names
/// beginning with "rivized_" are the host's.
class ImageProgram : public Program
{
public:
    /// The description of the program (compiled() or a ProgramCache compile it). The fragment
    /// shader is source text when `fragmentIsSource` is set, else a resource path
    /// ("repository/file") that the host's resources serve; a path they do not serve is
    /// reported (error, "GL.Program") and leaves a description that never compiles.
    explicit ImageProgram(const std::string& fragmentShader, const std::string& defines = {},
                          bool fragmentIsSource = false);

    /// Computes the texels of `region` of `target` (the whole texture by default) with this
    /// compiled program and its current uniforms and buffers; texels outside the region keep
    /// their values. False, with nothing drawn, for a description, without GL on this thread,
    /// or when the target's format cannot be drawn into (reported).
    bool compute(Texture3D& target, const Cuboid& region = Cuboid()) const;

protected:
    std::unique_ptr<Program> describe(Sources sources, std::string defines) const override;

private:
    ImageProgram(Sources sources, std::string defines);
};
}    // namespace Revududu::GL
