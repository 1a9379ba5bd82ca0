#pragma once

#include <utility>
#include <vector>

namespace Revududu
{
class DisplayOptions2d;
class SharedImageSet;

/// What a slice view cuts and shows: image layers, drawn in list order (later ones on top),
/// each an image set with its 2-D display options (a component of that image set).
///
/// The list is replaced as a whole with setData(); the stand-in counts those calls, so that
/// tests see whether a list was handed back. The slice does not own its image sets or options.
///
/// isVolumetricSlice() tells whether the slice cuts through volumetric (3-D) data, which is
/// what slice views normally do; a slice through 2-D data answers false. Settable, since the
/// stand-in has no data of its own to decide from.
class GlSlice
{
public:
    using Layer = std::pair<SharedImageSet*, DisplayOptions2d*>;

    GlSlice();
    GlSlice(const GlSlice&) = delete;
    GlSlice& operator=(const GlSlice&) = delete;
    virtual ~GlSlice();

    /// The layers, bottom first.
    const std::vector<Layer>& data() const { return m_layers; }
    /// Replaces every layer.
    virtual void setData(std::vector<Layer> layers);
    /// How often setData() was called.
    int setDataCount() const { return m_setDataCount; }

    bool isVolumetricSlice() const { return m_volumetric; }
    void setVolumetricSlice(bool volumetric) { m_volumetric = volumetric; }

private:
    std::vector<Layer> m_layers;
    int m_setDataCount = 0;
    bool m_volumetric = true;
};
}    // namespace Revududu
