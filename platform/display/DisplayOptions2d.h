#pragma once

#include "platform/core/Parameter.h"
#include "platform/data/DataComponent.h"
#include "platform/display/GlColormap.h"

namespace Revududu
{
class Data;

/// How an image set is shown in slice views: a data component of the image set.
///
/// The intensity window maps [level - window/2, level + window/2] of the image's normalised
/// intensities onto the colour map from its first to its last colour; "opacity" blends the
/// layer over the ones below it. Registered in this order: "window" (1), "level" (0.5),
/// "opacity" (1) and "colormap" (Grayscale), so a new component shows the whole normalised
/// range in grey.
///
/// The component knows the data element it belongs to: the one given at construction, then the
/// one whose component list holds it. It does not own it.
class DisplayOptions2d : public DataComponent<DisplayOptions2d>, public DataComponentWithParentInterface
{
public:
    explicit DisplayOptions2d(const Data* data = nullptr);
    ~DisplayOptions2d() override;

    std::string id() const override { return "DisplayOptions2d"; }
    /// Equal when every setting is.
    bool operator==(const DisplayOptions2d& other) const;

    /// The image set shown with these options, or null.
    const Data* data() const { return m_data; }
    void setParent(Data* parent) override { m_data = parent; }

    double window() const { return m_window.value(); }
    void setWindow(double window) { m_window.setValue(window); }
    double level() const { return m_level.value(); }
    void setLevel(double level) { m_level.setValue(level); }
    double opacity() const { return m_opacity.value(); }
    void setOpacity(double opacity) { m_opacity.setValue(opacity); }
    GlColormap::Preset colormap() const { return m_colormap.value(); }
    void setColormap(GlColormap::Preset colormap) { m_colormap.setValue(colormap); }

    /// Takes over every display setting of the other options (window, level, opacity and
    /// colour map); the image set stays this one's.
    void takeSettingsFrom(const DisplayOptions2d& other);

private:
    const Data* m_data;
    Parameter<double> m_window{"window", 1.0, this};
    Parameter<double> m_level{"level", 0.5, this};
    Parameter<double> m_opacity{"opacity", 1.0, this};
    Parameter<GlColormap::Preset> m_colormap{"colormap", GlColormap::Preset::Grayscale, this};
};
}    // namespace Revududu
