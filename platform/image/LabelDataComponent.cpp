/*
 * Keeps the label table and carries it to and from a property tree. The single list in
 * textFields() drives both the writing and the reading of the texts, so the two directions cannot
 * drift apart in their names. Both directions clear their target first and so replace rather than
 * merge. Default colours are computed from the label value alone and are not entered in the table.
 */
#include "platform/image/LabelDataComponent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace Revududu
{
namespace
{
using LabelConfig = LabelDataComponent::LabelConfig;

// The texts of a configuration with the names they are stored under.
std::array<std::pair<const char*, std::string LabelConfig::*>, 6> textFields()
{
    // A further text field needs an entry here and a larger array size in the return type.
    return {{{"name", &LabelConfig::name},
             {"segmentedPropertyCategory", &LabelConfig::segmentedPropertyCategory},
             {"segmentedPropertyType", &LabelConfig::segmentedPropertyType},
             {"segmentedPropertyTypeModifier", &LabelConfig::segmentedPropertyTypeModifier},
             {"anatomicRegion", &LabelConfig::anatomicRegion},
             {"anatomicRegionModifier", &LabelConfig::anatomicRegionModifier}}};
}
}    // namespace

LabelDataComponent::LabelConfig LabelDataComponent::defaultLabelConfig(int value)
{
    LabelConfig config;
    // A C++ remainder keeps the sign of the dividend, so 256 is added before the second one: −1
    // becomes 255, and 256 becomes 0.
    const int k = ((value % 256) + 256) % 256;
    if (k == 0)
        return config;
    const double goldenTurn = (std::sqrt(5.0) - 1.0) / 2.0;
    // The hue is counted in sectors from 0 up to 6: k = 1 gives 0.618 turns, hence 3.708.
    const double hue = 6.0 * std::fmod(k * goldenTurn, 1.0);
    const double saturation = std::array{0.9, 0.7, 0.5}[std::size_t(k % 3)];
    const double brightness = (k / 3) % 2 == 0 ? 1.0 : 0.8;
    // HSV to RGB: each channel from its distance to the hue on the six-sector circle.
    auto channel = [&](double offset) {
        const double sector = std::fmod(offset + hue, 6.0);
        // For k = 1 (saturation 0.7, brightness 1) green has sector 0.708, so its ramp is 0.708
        // and it rounds to 129/255; blue has sector 4.708, where 4 − sector is negative, so the
        // ramp clamps to 0 and blue stays at 1.
        const double ramp = std::clamp(std::min(sector, 4.0 - sector), 0.0, 1.0);
        return std::round(255.0 * brightness * (1.0 - saturation * ramp)) / 255.0;
    };
    config.color = Eigen::Vector4d(channel(5.0), channel(3.0), channel(1.0), 1.0);
    return config;
}

void LabelDataComponent::setLabelConfig(int value, LabelConfig config)
{
    m_labels[value] = std::move(config);
}

void LabelDataComponent::configuration(Properties* properties) const
{
    if (!properties)
        return;
    properties->removeSubProperties("Label");
    for (const auto& [value, config] : m_labels)
    {
        Properties* label = properties->addSubProperties("Label");
        label->setParam("value", value);
        label->setParam("color", config.color);
        label->setParam("visible", config.visible);
        label->setParam("meshVisible", config.meshVisible);
        for (const auto& [name, field] : textFields())
            label->setParam(name, config.*field);
    }
}

void LabelDataComponent::configure(const Properties* properties)
{
    // A null tree leaves the table as it was, since clearing comes after this test.
    if (!properties)
        return;
    m_labels.clear();
    for (const Properties* label : properties->subPropertiesAll("Label"))
    {
        int value = 0;
        if (!label->param("value", value))
            continue;
        LabelConfig config;
        label->param("color", config.color);
        label->param("visible", config.visible);
        label->param("meshVisible", config.meshVisible);
        for (const auto& [name, field] : textFields())
            label->param(name, config.*field);
        // If two sub-trees carry the same value, the one visited later replaces the earlier.
        m_labels[value] = std::move(config);
    }
}
}    // namespace Revududu
