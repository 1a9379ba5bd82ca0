#include "platform/image/LabelDataComponent.h"

#include <array>
#include <utility>

namespace Revududu
{
namespace
{
using LabelConfig = LabelDataComponent::LabelConfig;

// The texts of a configuration with the names they are stored under.
std::array<std::pair<const char*, std::string LabelConfig::*>, 6> textFields()
{
    return {{{"name", &LabelConfig::name},
             {"segmentedPropertyCategory", &LabelConfig::segmentedPropertyCategory},
             {"segmentedPropertyType", &LabelConfig::segmentedPropertyType},
             {"segmentedPropertyTypeModifier", &LabelConfig::segmentedPropertyTypeModifier},
             {"anatomicRegion", &LabelConfig::anatomicRegion},
             {"anatomicRegionModifier", &LabelConfig::anatomicRegionModifier}}};
}
}    // namespace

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
        for (const auto& [name, field] : textFields())
            label->setParam(name, config.*field);
    }
}

void LabelDataComponent::configure(const Properties* properties)
{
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
        for (const auto& [name, field] : textFields())
            label->param(name, config.*field);
        m_labels[value] = std::move(config);
    }
}
}    // namespace Revududu
