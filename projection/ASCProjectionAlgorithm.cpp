/*
 * Switches the projected view of a collection on and off purely through styling. Each change of
 * "visible" runs updateVisibility, which writes one style sheet into the collection's display
 * options; no display object is touched here. The destructor goes back to those options, so the
 * collection must still exist then.
 */
#include "projection/ASCProjectionAlgorithm.h"

#include "display/ASCDisplayOptions.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/image/DataListImages.h"
#include "style/Selector.h"
#include "style/StyleSheet.h"

namespace Revududu
{
namespace
{
using RivizedPlugin::operator""_sel;

const std::string hiddenAttributesSheet = "Revududu System Hidden Attributes";
}    // namespace

ASCProjectionAlgorithm::ASCProjectionAlgorithm(AnatomicalStructureCollection* collection, SharedImageSet* xrayImages)
    : m_collection(collection)
    , m_xrayImages(xrayImages)
{
    visible.signalValueChanged.connect(this, &ASCProjectionAlgorithm::updateVisibility);
    // The initial value raises no change, so the signal is sent by hand; otherwise a reused sheet
    // could stay enabled while "visible" is true.
    visible.signalValueChanged.emitSignal();
}

ASCProjectionAlgorithm::~ASCProjectionAlgorithm()
{
    m_collection->components().getOrCreate<ASCDisplayOptions>().removeStyleSheetsByName(styleSheetName);
}

bool ASCProjectionAlgorithm::createCompatible(DataList data, Algorithm** out)
{
    if (data.size() != 2)
        return false;
    // Two collections also make a list of two, but give a count of 2 here and are refused.
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    SharedImageSet* xrayImages = getImage(data, DataKind::Any, Modality::XRay);
    if (collections.size() != 1 || !collections.front() || !xrayImages)
        return false;
    if (out)
        *out = new ASCProjectionAlgorithm(collections.front(), xrayImages);
    return true;
}

void ASCProjectionAlgorithm::updateVisibility()
{
    ASCDisplayOptions& options = m_collection->components().getOrCreate<ASCDisplayOptions>();
    RivizedPlugin::StyleSheet& sheet = options.getOrAppendStyleSheet(styleSheetName, hiddenAttributesSheet);
    sheet.appendOrModify("*:projective"_sel, [](Properties& declarations) { declarations.setParam("visibility", false); });
    sheet.enabled.setValue(!visible.value());
}
}    // namespace Revududu
