#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"
#include "platform/core/SignalReceiver.h"

#include <Eigen/Core>

namespace Revududu
{
class AnatomicalStructureCollection;

/// Lets the user compare two collections shown in the same views: the first drawn in one
/// colour, the second in another, their opacities cross-faded by one slider ("blending": the
/// first collection's alpha is the blending b, the second's 1 - b; the cross-section outlines
/// get the same split scaled by "alphaCrossSection").
///
/// It computes nothing and changes nothing but the display options of the two collections:
/// while it exists, each carries a style sheet "CompareASCAlgorithm" right before the built-in
/// hidden-attributes sheet (whose rules still win), rewritten on every parameter change and
/// removed, with any namesake, when the algorithm is destroyed. Collections without display
/// options get default ones.
///
/// With "onlyShowFocusStructure", only the focused structure of each collection is shown and
/// a focus change in one collection moves the other's focus to the structure of the same
/// identifier (pairs of a shared identifier in index order). The two synchronisations call
/// each other through the selection signals and come to rest because an unchanged focus is not
/// announced.
///
/// The algorithm refers to the two collections and owns neither; both must outlive it.
class CompareASCAlgorithm : public Algorithm, public SignalReceiver
{
public:
    /// The name of the style sheet the algorithm keeps in both collections.
    static constexpr const char* styleSheetName = "CompareASCAlgorithm";

    /// Writes the sheets at once: no compute() is needed.
    CompareASCAlgorithm(AnatomicalStructureCollection& first, AnatomicalStructureCollection& second);
    /// Removes every sheet named "CompareASCAlgorithm" from both collections.
    ~CompareASCAlgorithm() override;

    /// True when the list holds exactly two items and both are collections. With a non-null
    /// `out`, stores there a new algorithm on the first and the second item (the caller owns
    /// it); a null `out` only tests.
    static bool createCompatible(const DataList& data, Algorithm** out);

    /// Changes nothing: the comparison lives in the display, which follows every change of the
    /// parameters at once. Leaves the status as it is, unless a parameter holds a value outside
    /// its range (set in code, say): status Error then, with one error naming it.
    void compute() override { parametersWithinRange(""); }

    AnatomicalStructureCollection& first() const { return m_first; }
    AnatomicalStructureCollection& second() const { return m_second; }

    Parameter<double> blending{"blending", 0.5, this};
    Parameter<double> alphaCrossSection{"alphaCrossSection", 0.5, this};
    Parameter<Eigen::Vector4d> firstColor{"firstColor", Eigen::Vector4d(1.0, 0.0, 0.0, 1.0), this};
    Parameter<Eigen::Vector4d> secondColor{"secondColor", Eigen::Vector4d(0.0, 0.0, 1.0, 1.0), this};
    Parameter<bool> onlyShowFocusStructure{"onlyShowFocusStructure", false, this};

private:
    void updateStyle();
    void synchroniseFocus(const AnatomicalStructureCollection& from, AnatomicalStructureCollection& to);

    AnatomicalStructureCollection& m_first;
    AnatomicalStructureCollection& m_second;
};
}    // namespace Revududu
