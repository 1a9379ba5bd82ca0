/*
 * Compares two collections visually by overlaying them in two colours with complementary
 * opacities. The parameters drive updateStyle(), which writes the rules into one style sheet per
 * collection, found again by its name, so repeated changes modify the same rules. When only the
 * focused structure is shown, synchroniseFocus() carries the focus from one collection to its
 * counterpart in the other. The destructor takes the style sheets out again, so both collections
 * must outlive the algorithm.
 */
#include "processing/CompareASCAlgorithm.h"

#include "deformation/ASCDeformation.h"
#include "display/ASCDisplayOptions.h"
#include "model/AnatomicalStructureCollection.h"
#include "style/Selector.h"
#include "style/StyleSheet.h"

#include <string>

namespace Revududu
{
namespace
{
using RivizedPlugin::operator""_sel;

// Placed before the hidden-attribute rules, so that those still win.
const std::string hiddenAttributesSheet = "Revududu System Hidden Attributes";

// The range 0 to 1 matters beyond the slider: updateStyle() uses the value as an opacity and also
// its complement, 1 minus the value.
void setSlider(Parameter<double>& parameter)
{
    parameter.setAttribute("withSlider", "true");
    parameter.setAttribute("step", "0.01");
    parameter.setAttribute("min", "0.0");
    parameter.setAttribute("max", "1.0");
}

void setColorEditor(Parameter<Eigen::Vector4d>& parameter)
{
    parameter.setType(PropertiesDetail::Color);
    parameter.setAttribute("type", "reduced");
    parameter.setBounds(0.0, 1.0);
}

/// Shows only the focused structure, or lifts that restriction.
void setFocusOnly(Properties& declarations, bool focusOnly)
{
    // Lifting the restriction removes the declaration instead of setting it to true, so that this
    // rule no longer decides visibility and other rules can still hide a structure.
    if (focusOnly)
        declarations.setParam("visibility", false);
    else
        declarations.removeParam("visibility");
}
}    // namespace

CompareASCAlgorithm::CompareASCAlgorithm(AnatomicalStructureCollection& first, AnatomicalStructureCollection& second)
    : m_first(first)
    , m_second(second)
{
    // The parameters get their ranges and editors before the signals are connected, so this setup
    // doesn't trigger updateStyle().
    setSlider(blending);
    setSlider(alphaCrossSection);
    setColorEditor(firstColor);
    setColorEditor(secondColor);

    firstColor.signalValueChanged.connect(this, &CompareASCAlgorithm::updateStyle);
    secondColor.signalValueChanged.connect(this, &CompareASCAlgorithm::updateStyle);
    blending.signalValueChanged.connect(this, &CompareASCAlgorithm::updateStyle);
    alphaCrossSection.signalValueChanged.connect(this, &CompareASCAlgorithm::updateStyle);
    // The focus moves before the rules hide everything else.
    const SignalReceiver* receiver = this;
    onlyShowFocusStructure.signalValueChanged.connect(receiver, [this] { synchroniseFocus(m_first, m_second); });
    onlyShowFocusStructure.signalValueChanged.connect(this, &CompareASCAlgorithm::updateStyle);

    setInternalFlag(true);

    // Each handler names the collection that sent the signal first, so the focus goes from the one
    // the user touched to the other.
    m_first.signalSelectionChanged.connect(receiver, [this] { synchroniseFocus(m_first, m_second); });
    m_second.signalSelectionChanged.connect(receiver, [this] { synchroniseFocus(m_second, m_first); });

    // Applies the initial parameter values; without this call the comparison would show only after
    // the first change.
    updateStyle();
}

CompareASCAlgorithm::~CompareASCAlgorithm()
{
    ASCDisplayOptions& firstOptions = m_first.components().getOrCreate<ASCDisplayOptions>();
    ASCDisplayOptions& secondOptions = m_second.components().getOrCreate<ASCDisplayOptions>();
    firstOptions.removeStyleSheetsByName(styleSheetName);
    secondOptions.removeStyleSheetsByName(styleSheetName);
}

bool CompareASCAlgorithm::createCompatible(const DataList& data, Algorithm** out)
{
    // The order of the selection counts: the first item takes firstColor and the blending value as
    // its opacity, the second takes secondColor and the remainder.
    if (data.size() != 2)
        return false;
    auto* first = dynamic_cast<AnatomicalStructureCollection*>(data[0]);
    auto* second = dynamic_cast<AnatomicalStructureCollection*>(data[1]);
    if (!first || !second)
        return false;
    if (out)
        *out = new CompareASCAlgorithm(*first, *second);
    return true;
}

// Safe to call repeatedly: sheets and rules are fetched or created by name and selector, then
// overwritten with the current values.
void CompareASCAlgorithm::updateStyle()
{
    ASCDisplayOptions& firstOptions = m_first.components().getOrCreate<ASCDisplayOptions>();
    ASCDisplayOptions& secondOptions = m_second.components().getOrCreate<ASCDisplayOptions>();
    RivizedPlugin::StyleSheet& firstSheet = firstOptions.getOrAppendStyleSheet(styleSheetName, hiddenAttributesSheet);
    RivizedPlugin::StyleSheet& secondSheet = secondOptions.getOrAppendStyleSheet(styleSheetName, hiddenAttributesSheet);

    // With blending 0.25 and cross-section alpha 0.5, the first collection gets alpha 0.25 and
    // cross-section alpha 0.125, the second 0.75 and 0.375. At blending 0 or 1 one of the two is
    // fully transparent.
    const double b = blending.value();
    const double a = alphaCrossSection.value();
    const bool focusOnly = onlyShowFocusStructure.value();
    // The two "*" rules list the cross-section declarations in different orders, which changes
    // nothing: a rule keeps its declarations by name.
    firstSheet.appendOrModify("*"_sel, [&](Properties& declarations) {
        declarations.setParam("allow_object_attributes_override", std::string("false"));
        declarations.setParam("color", firstColor.value());
        declarations.setParam("alpha", b);
        declarations.setParam("visibility_cross_section", true);
        declarations.setParam("alpha_cross_section", b * a);
    });
    firstSheet.appendOrModify("*:!focus"_sel, [&](Properties& declarations) { setFocusOnly(declarations, focusOnly); });
    secondSheet.appendOrModify("*"_sel, [&](Properties& declarations) {
        declarations.setParam("allow_object_attributes_override", std::string("false"));
        declarations.setParam("color", secondColor.value());
        declarations.setParam("alpha", 1.0 - b);
        declarations.setParam("alpha_cross_section", (1.0 - b) * a);
        declarations.setParam("visibility_cross_section", true);
    });
    secondSheet.appendOrModify("*:!focus"_sel, [&](Properties& declarations) { setFocusOnly(declarations, focusOnly); });
}

void CompareASCAlgorithm::synchroniseFocus(const AnatomicalStructureCollection& from, AnatomicalStructureCollection& to)
{
    // While all structures are shown, each collection keeps its own focus.
    if (!onlyShowFocusStructure.value())
        return;
    const int focus = from.focus();
    // The pairs are searched for the one whose first index is the focus of `from`; the first hit
    // decides. Without a counterpart, `to` keeps the focus it had.
    for (const ASCDeformation::ASCorrespondence& pair : ASCDeformation::getCorrespondingStructures(from, to, false))
        if (pair.firstIndex == focus)
        {
            to.setFocus(pair.secondIndex);
            return;
        }
}
}    // namespace Revududu
