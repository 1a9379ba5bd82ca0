#include "display/ASCDisplayOptions.h"

#include "model/AnatomicalStructure.h"
#include "platform/core/Properties.h"

namespace Revududu
{
namespace
{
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
}

ASCDisplayOptions::ASCDisplayOptions(const ASCDisplayOptions& other)
    : ASCDisplayOptions()
{
    Properties configuration;
    other.configuration(&configuration);
    configure(&configuration);
}

ASCDisplayOptions& ASCDisplayOptions::operator=(const ASCDisplayOptions& other)
{
    Properties configuration;
    other.configuration(&configuration);
    configure(&configuration);
    return *this;
}

ASCDisplayOptions::~ASCDisplayOptions() = default;

void ASCDisplayOptions::initDefaultStyles()
{
    for (const char* name : {"Default Values", "Revududu System Selection behavior",
                             "Revududu System Projective visualization", "Revududu System Default Rivized Colors",
                             "Revududu System Hidden Attributes"})
        styleSheets.append(RivizedPlugin::StyleSheet(name));
}

void ASCDisplayOptions::configure(const Properties* properties)
{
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
    signalParametersChanged.emitSignal();
}

void ASCDisplayOptions::configuration(Properties* properties) const
{
    if (!properties)
        return;
    DataComponent::configuration(properties);
    properties->setParamAttributes("version", {{"hidden", "true"}});
}

std::vector<const RivizedPlugin::StyleSheet::StyleRule*> ASCDisplayOptions::allStyles() const
{
    std::vector<const RivizedPlugin::StyleSheet::StyleRule*> rules;
    for (const RivizedPlugin::StyleSheet& sheet : styleSheets)
        if (sheet.enabled.value())
            for (const RivizedPlugin::StyleSheet::StyleRule& rule : sheet.styleRules)
                rules.push_back(&rule);
    return rules;
}

namespace
{
using RivizedPlugin::ContentType;

template <class Store>
const Properties* entryAttributes(const Store& store, const std::string& key)
{
    return store.has(key) ? &store[key].attributes() : nullptr;
}

// The attribute set of the structure's entry under the key in the store of that kind, if any.
const Properties* entryAttributes(const AnatomicalStructure& structure, ContentType type, const std::string& key)
{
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

Properties combineMatching(const std::vector<const RivizedPlugin::StyleSheet::StyleRule*>& rules,
                           const AnatomicalStructure* structure, const std::string& identifier, ContentType type,
                           const std::string& key, const std::optional<std::set<std::string>>& pseudoClasses)
{
    const Properties* entry = structure ? entryAttributes(*structure, type, key) : nullptr;
    const Properties noAttributes;
    const Properties& structureAttributes = structure ? structure->attributes() : noAttributes;
    const Properties& objectAttributes = entry ? *entry : noAttributes;
    const std::set<std::string> noPseudoClasses;
    const std::set<std::string>& states = pseudoClasses ? *pseudoClasses : noPseudoClasses;

    std::vector<const RivizedPlugin::StyleSheet::StyleRule*> matching;
    for (const RivizedPlugin::StyleSheet::StyleRule* rule : rules)
        if (rule->selector().match(identifier, structureAttributes, type, key, objectAttributes, states))
            matching.push_back(rule);
    if (!entry)
        return RivizedPlugin::StyleSheet::StyleRule::combine(matching, std::nullopt);
    return RivizedPlugin::StyleSheet::StyleRule::combine(matching, std::cref(*entry));
}
}    // namespace

Properties ASCDisplayOptions::combinedStyles(const AnatomicalStructure& structure, RivizedPlugin::ContentType type,
                                             const std::string& key,
                                             const std::optional<std::set<std::string>>& pseudoClasses) const
{
    return combineMatching(allStyles(), &structure, structure.identifier(), type, key, pseudoClasses);
}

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
}    // namespace Revududu
