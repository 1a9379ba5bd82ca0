#pragma once

#include "platform/data/DataComponent.h"

#include <Eigen/Core>

#include <map>
#include <string>

namespace Revududu
{
/// The label table of a label map: for each label value the name and colour under which the
/// label is shown and exported. Values are kept in ascending order.
///
/// Clones and assignments travel through configuration(), which writes every field of every
/// label, so a cloned table equals its source.
class LabelDataComponent : public DataComponent<LabelDataComponent>
{
public:
    /// How one label value is named and drawn. A plain value: a copy is independent.
    struct LabelConfig
    {
        std::string name;
        /// RGBA, each in [0, 1].
        Eigen::Vector4d color = Eigen::Vector4d::Zero();
        /// Whether the label is shown in the image, and whether the surface made of it is: the
        /// two flags a label description file holds per label.
        bool visible = true;
        bool meshVisible = true;
        /// The coded description of the segment, as DICOM segmentations carry it.
        std::string segmentedPropertyCategory;
        std::string segmentedPropertyType;
        std::string segmentedPropertyTypeModifier;
        std::string anatomicRegion;
        std::string anatomicRegionModifier;

        bool operator==(const LabelConfig&) const = default;
    };

    LabelDataComponent() = default;

    /// The configuration a label value gets when nobody chose one: no name and a colour of a
    /// fixed palette of 256 entries, indexed by the value modulo 256. Entry 0 (the background)
    /// is transparent black. Entry k > 0 is opaque, with the hue k·(√5 − 1)/2 turns (the golden
    /// angle, so that neighbouring values differ strongly), the saturation 0.9, 0.7 or 0.5 for
    /// k mod 3 = 0, 1, 2 and the value 1.0 or 0.8 for ⌊k / 3⌋ even or odd; every component is
    /// rounded to a multiple of 1/255, so the colours survive 8-bit label files unchanged.
    static LabelConfig defaultLabelConfig(int value);

    std::string id() const override { return "LabelDataComponent"; }

    const std::map<int, LabelConfig>& labelConfigs() const { return m_labels; }
    /// Sets the configuration of one value, replacing an earlier one.
    void setLabelConfig(int value, LabelConfig config);
    /// Removes the configuration of one value; nothing happens when it has none.
    void removeLabelConfig(int value) { m_labels.erase(value); }

    /// Writes one sub-tree "Label" per value, in ascending order.
    void configuration(Properties* properties) const override;
    /// Replaces the table by the labels of the tree; a sub-tree without an int "value" is
    /// skipped.
    void configure(const Properties* properties) override;

    bool operator==(const LabelDataComponent& other) const { return m_labels == other.m_labels; }

private:
    std::map<int, LabelConfig> m_labels;
};
}    // namespace Revududu
