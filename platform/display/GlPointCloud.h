#pragma once

namespace Revududu
{
/// The host's GL object that draws a point cloud. Its drawing belongs to the GL display; the
/// mode below is also a display setting that data components store (as its integer value).
class GlPointCloud
{
public:
    /// Where the points' colour comes from. Texture precedes Color here, unlike for meshes.
    enum class MaterialMode : int
    {
        Uniform = 0,
        Texture = 1,
        Color = 2,
        Label = 3,
    };
};
}    // namespace Revududu
