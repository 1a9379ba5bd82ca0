/*
 * Builds the display component, carries its state through property trees, keeps the ordered list
 * of style sheets and works out the style of one shown object. The state is the sheet list plus
 * the registered parameters; copying and assigning write it to a tree and read it back through
 * configure(). A style request collects the rules of the enabled sheets, looks up the attributes
 * of the structure and of the object, and hands both to combineMatchingRules(), which keeps the
 * matching rules in order and combines them. No result is kept between requests, so an edited rule
 * counts from the next request on.
 */
#include "display/ASCDisplayOptions.h"

#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Properties.h"
#include "platform/core/SignalBlocker.h"
#include "style/Selector.h"

#include <algorithm>

namespace Revududu
{
namespace
{
// Labels a parameter and turns it into a choice of texts. The texts have to stand in the order of
// the enumeration's numbers: for showImages, "None, Focus, All, Other" are the values 0 to 3 of
// ImageDisplayMode.
template <class T>
void setEnumeration(Parameter<T>& parameter, const std::string& label, const std::string& values)
{
    parameter.setAttribute("label", label);
    // The type code goes just before the list of texts it makes the editor offer.
    parameter.setType(PropertiesDetail::Enumeration);
    parameter.setAttribute("values", values);
}
}    // namespace

ASCDisplayOptions::ASCDisplayOptions()
{
    initDefaultStyles();
    version.setAttribute("hidden", "true");
    setEnumeration(meshRenderMode, "Mesh render mode", "Surface, Surface and Wireframe, Wireframe, Intersection");
    setEnumeration(meshMaterialMode, "Mesh material mode", "Uniform, Color, Texture, Shader, Face Label, Vertex Label");
    drawMeshCrossSections.setAttribute("label", "Draw mesh cross sections");
    meshAlpha.setAttribute("label", "Default alpha");
    meshAlpha.setRange(0.0, 1.0);
    meshAlpha.setAttribute("step", "0.1");
    setEnumeration(showImages, "Show images", "None, Focus, All, Other");
    showSplines.setAttribute("label", "Show splines");
    showPointclouds.setAttribute("label", "Show point clouds");
    setEnumeration(pointcloudMaterialMode, "Point cloud material mode", "Uniform, Texture, Color, Label");
    showPlanes.setAttribute("label", "Show planes");
    setEnumeration(graphRenderMode, "Graph render mode", "None, CurveEdges, DiameterEdges, Other");
    // Last: building the sheets and setting the defaults must not run the coupling.
    connectCoupling();
    // The parameters say what the built-in sheets show. The graph mode's default says
    // CurveEdges where the "Graphs" rule shows the circles too; a component that stored the two
    // apart would lose the circles at its first load, where the stored parameter wins.
    readBack();
}

// Delegating to the default constructor first gives the copy its own registered parameters and its
// own coupling connections, bound to this object. Only the values then come from the other
// component.
ASCDisplayOptions::ASCDisplayOptions(const ASCDisplayOptions& other)
    : ASCDisplayOptions()
{
    Properties configuration;
    other.configuration(&configuration);
    configure(&configuration);
}

ASCDisplayOptions& ASCDisplayOptions::operator=(const ASCDisplayOptions& other)
{
    // The whole tree is written before any of it is read, so assigning a component to itself reads
    // back its own complete state.
    Properties configuration;
    other.configuration(&configuration);
    configure(&configuration);
    return *this;
}

ASCDisplayOptions::~ASCDisplayOptions() = default;

// The sheets come before the parameters, and the coupling stays active throughout. With a stored
// "*" rule of alpha 0.5 and a stored meshAlpha of 0.8, reading the sheets first sets meshAlpha to
// 0.5; reading the parameter then sets it to 0.8 and writes 0.8 into the rule.
void ASCDisplayOptions::configure(const Properties* properties)
{
    {
        // Whatever the parameters and sheets announce on the way is said once, below.
        SignalBlocker holdBack(signalParametersChanged);
        if (properties)
        {
            // A parameter's change handler may unregister parameters; walk a snapshot.
            const std::vector<ParameterBase*> registered = parameters();
            for (ParameterBase* parameter : registered)
            {
                // A tree without sheets leaves the sheets alone, rather than emptying the list.
                if (parameter == &styleSheets && properties->subPropertiesAll(styleSheets.name()).empty())
                    continue;
                parameter->configure(properties);
            }
        }
    }
    // Emitted outside the inner block, because the blocker there would swallow it while it lives.
    signalParametersChanged.emitSignal();
}

void ASCDisplayOptions::configuration(Properties* properties) const
{
    if (!properties)
        return;
    DataComponent::configuration(properties);
    // Follows the base call, which writes the parameters, so that "version" ends with exactly this
    // attribute set.
    properties->setParamAttributes("version", {{"hidden", "true"}});
}

// Opacity is compared exactly, with no tolerance, so two values that differ only by rounding make
// the components unequal.
bool ASCDisplayOptions::operator==(const ASCDisplayOptions& other) const
{
    return showPlanes.value() == other.showPlanes.value() && meshRenderMode.value() == other.meshRenderMode.value() &&
           showImages.value() == other.showImages.value() && showSplines.value() == other.showSplines.value() &&
           showPointclouds.value() == other.showPointclouds.value() &&
           pointcloudMaterialMode.value() == other.pointcloudMaterialMode.value() &&
           meshMaterialMode.value() == other.meshMaterialMode.value() && meshAlpha.value() == other.meshAlpha.value() &&
           drawMeshCrossSections.value() == other.drawMeshCrossSections.value() &&
           graphRenderMode.value() == other.graphRenderMode.value();
}

// The pointer refers to the sheet inside the list, so look the sheet up again after adding or
// removing sheets instead of keeping the pointer.
const ASCDisplayOptions::StyleSheet* ASCDisplayOptions::getStyleSheet(const std::string& name) const
{
    for (const StyleSheet& sheet : styleSheets)
        if (sheet.name.value() == name)
            return &sheet;
    return nullptr;
}

ASCDisplayOptions::StyleSheet* ASCDisplayOptions::getStyleSheet(const std::string& name)
{
    // std::as_const picks the const overload; without it this function would call itself forever.
    // Casting the const away is valid because this overload runs only on a non-const component,
    // whose sheets are not const either.
    return const_cast<StyleSheet*>(std::as_const(*this).getStyleSheet(name));
}

void ASCDisplayOptions::addStyleSheet(StyleSheet sheet, const std::optional<std::string>& insertBefore)
{
    // The end position serves both fallbacks: no name given, and a name that find_if does not
    // find. Names are not checked for duplicates; of two sheets with one name, getStyleSheet()
    // reaches only the first.
    auto position = styleSheets.end();
    if (insertBefore)
        position = std::find_if(styleSheets.begin(), styleSheets.end(),
                                [&insertBefore](const StyleSheet& s) { return s.name.value() == *insertBefore; });
    styleSheets.insert(position, std::move(sheet));
}

ASCDisplayOptions::StyleSheet& ASCDisplayOptions::getOrAppendStyleSheet(const std::string& name,
                                                                         const std::optional<std::string>& insertBefore)
{
    if (StyleSheet* sheet = getStyleSheet(name))
        return *sheet;
    addStyleSheet(StyleSheet(name), insertBefore);
    // Looked up again by name, since addStyleSheet() returns no position. No sheet had this name a
    // moment ago, so the first match is the one just added.
    return *getStyleSheet(name);
}

void ASCDisplayOptions::removeStyleSheetsByName(const std::string& name)
{
    // Bounded by the count at the start: a handler of the list's change may add sheets.
    const std::size_t count = styleSheets.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        // Searches from the front on each pass, since erasing a sheet makes the old iterator
        // useless and a handler may have changed the list meanwhile. With sheets A, B, A and the
        // name A, the count is 3: two passes erase, and the third finds nothing and returns.
        const auto sheet = std::find_if(styleSheets.begin(), styleSheets.end(),
                                        [&name](const StyleSheet& s) { return s.name.value() == name; });
        if (sheet == styleSheets.end())
            return;
        styleSheets.eraseImpl(sheet);
    }
}

// Returns pointers to the rules inside the sheets, not copies. Both loops test "enabled" the same
// way, so the reserved size equals the number of rules pushed.
std::vector<const ASCDisplayOptions::StyleRule*> ASCDisplayOptions::allStyles() const
{
    std::size_t count = 0;
    for (const StyleSheet& sheet : styleSheets)
        count += sheet.enabled.value() ? sheet.styleRules.size() : 0;
    // Every object drawn asks for the rules: one allocation, not one per doubling.
    std::vector<const StyleRule*> rules;
    rules.reserve(count);
    for (const StyleSheet& sheet : styleSheets)
        if (sheet.enabled.value())
            for (const StyleRule& rule : sheet.styleRules)
                rules.push_back(&rule);
    return rules;
}

namespace
{
using RivizedPlugin::ContentType;

// The key is tested first, so the store is indexed only with keys it holds. The result points into
// the store and nothing is copied.
template <class Store>
const Properties* entryAttributes(const Store& store, const std::string& key)
{
    return store.has(key) ? &store[key].attributes() : nullptr;
}

// The attribute set of the structure's entry under the key in the store of that kind, if any.
const Properties* entryAttributes(const AnatomicalStructure& structure, ContentType type, const std::string& key)
{
    // A new kind of content needs a case here. Without one its entries yield null, and selectors
    // would see their attributes as empty. Final has no store and ends in the same null.
    switch (type)
    {
    case ContentType::Meshes: return entryAttributes(structure.meshes(), key);
    case ContentType::PointClouds: return entryAttributes(structure.pointClouds(), key);
    case ContentType::Keypoints: return entryAttributes(structure.keypoints(), key);
    case ContentType::Splines: return entryAttributes(structure.splines(), key);
    case ContentType::Images: return entryAttributes(structure.images(), key);
    case ContentType::Planes: return entryAttributes(structure.planes(), key);
    case ContentType::Graphs: return entryAttributes(structure.graphs(), key);
    case ContentType::Deformations: return entryAttributes(structure.deformations(), key);
    case ContentType::Final: break;
    }
    return nullptr;
}

// Shared end of the combinedStyles() overloads. A null structure leaves both attribute pointers
// null, and matching goes on with the identifier, kind and key alone.
Properties combinedStylesOf(const std::vector<const ASCDisplayOptions::StyleRule*>& rules,
                            const AnatomicalStructure* structure, const std::string& identifier, ContentType type,
                            const std::string& key, const std::set<std::string>& pseudoClasses)
{
    const Properties* structureAttributes = structure ? &structure->attributes() : nullptr;
    const Properties* objectAttributes = structure ? entryAttributes(*structure, type, key) : nullptr;
    return ASCDisplayOptions::combineMatchingRules(rules, identifier, structureAttributes, type, key,
                                                   objectAttributes, pseudoClasses);
}

// Absent pseudo-classes: none holds.
const std::set<std::string>& pseudoClassesOrNone(const std::optional<std::set<std::string>>& pseudoClasses)
{
    // Static, so that the returned reference stays valid after the function ends. When a set is
    // given, the reference points into the caller's optional and is good only as long as that
    // lives.
    static const std::set<std::string> none;
    return pseudoClasses ? *pseudoClasses : none;
}
}    // namespace

Properties ASCDisplayOptions::combinedStyles(const AnatomicalStructureCollection& collection,
                                             const std::string& identifier, RivizedPlugin::ContentType type,
                                             const std::string& key,
                                             const std::optional<std::set<std::string>>& pseudoClasses) const
{
    // The argument is now a std::set, which fits the set overload exactly; that beats a conversion
    // to std::optional, so the call does not come back here.
    return combinedStyles(collection, identifier, type, key, pseudoClassesOrNone(pseudoClasses));
}

Properties ASCDisplayOptions::combinedStyles(const AnatomicalStructure& structure, RivizedPlugin::ContentType type,
                                             const std::string& key,
                                             const std::optional<std::set<std::string>>& pseudoClasses) const
{
    return combinedStyles(structure, type, key, pseudoClassesOrNone(pseudoClasses));
}

Properties ASCDisplayOptions::combinedStyles(const AnatomicalStructureCollection& collection,
                                             const std::string& identifier, RivizedPlugin::ContentType type,
                                             const std::string& key, const std::set<std::string>& pseudoClasses) const
{
    // The rule list is collected anew on each call. Code that styles many objects in a row can
    // call allStyles() once and pass the result to combineMatchingRules() itself.
    return combinedStylesOf(allStyles(), collection.anatomicalStructureByIdentifier(identifier), identifier, type, key,
                            pseudoClasses);
}

Properties ASCDisplayOptions::combinedStyles(const AnatomicalStructure& structure, RivizedPlugin::ContentType type,
                                             const std::string& key, const std::set<std::string>& pseudoClasses) const
{
    return combinedStylesOf(allStyles(), &structure, structure.identifier(), type, key, pseudoClasses);
}

Properties ASCDisplayOptions::combineMatchingRules(const std::vector<const StyleRule*>& rules,
                                                   const std::string& identifier, const Properties* structureAttributes,
                                                   RivizedPlugin::ContentType type, const std::string& key,
                                                   const Properties* objectAttributes,
                                                   const std::optional<std::set<std::string>>& pseudoClasses)
{
    return combineMatchingRules(rules, identifier, structureAttributes, type, key, objectAttributes,
                                pseudoClassesOrNone(pseudoClasses));
}

Properties ASCDisplayOptions::combineMatchingRules(const std::vector<const StyleRule*>& rules,
                                                   const std::string& identifier, const Properties* structureAttributes,
                                                   RivizedPlugin::ContentType type, const std::string& key,
                                                   const Properties* objectAttributes,
                                                   const std::set<std::string>& pseudoClasses)
{
    // One shared empty set stands in for missing attributes, so the selectors can be given
    // references in every case.
    static const Properties noAttributes;
    const Properties& structureSet = structureAttributes ? *structureAttributes : noAttributes;
    const Properties& objectSet = objectAttributes ? *objectAttributes : noAttributes;

    // Keeps the order of the given rules, which decides who wins. For a plane under the built-in
    // sheets, "*" says visibility true and the later "Planes" rule says false, so the combined
    // visibility is false.
    std::vector<const StyleRule*> matching;
    matching.reserve(rules.size());
    for (const StyleRule* rule : rules)
        if (rule->selector().match(identifier, structureSet, type, key, objectSet, pseudoClasses))
            matching.push_back(rule);
    // Matching treats missing attributes as empty, but combining is told the difference: no object
    // gives std::nullopt, while an object with an empty set still passes its set. std::cref hands
    // that set over without copying it.
    if (!objectAttributes)
        return StyleRule::combine(matching, std::nullopt);
    return StyleRule::combine(matching, std::cref(*objectAttributes));
}
}    // namespace Revududu
