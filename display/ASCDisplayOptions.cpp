#include "display/ASCDisplayOptions.h"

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

void ASCDisplayOptions::configure(const Properties* properties)
{
    if (properties)
        DataComponent::configure(properties);
    signalParametersChanged.emitSignal();
}

void ASCDisplayOptions::configuration(Properties* properties) const
{
    if (!properties)
        return;
    DataComponent::configuration(properties);
    properties->setParamAttributes("version", {{"hidden", "true"}});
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
