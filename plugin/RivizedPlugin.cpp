#include "plugin/RivizedPlugin.h"

#include "display/ui/ASCDataDisplayHandler.h"
#include "display/ASCDisplayOptions.h"
#include "display/ASCSetDisplayHandler.h"
#include "display/ASCSetDisplayOptions.h"
#include "display/ASCVisualiser.h"
#include "io/ASCSetRevududuFilePlugin.h"
#include "io/GenericASCRevududuFilePlugin.h"
#include "model/AnatomicalStructureFactory.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/algo/DataDisplayHandlerFactory.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/Resource.h"
#include "platform/data/DataComponentFactory.h"
#include "plugin/ASCDataAnnotationFactory.h"
#include "plugin/Repository_RevududuRivizedPluginShadersRepository.h"
#include "plugin/RivizedControllerFactory.h"
#include "plugin/RivizedPluginFactory.h"
#include "registration/ASCRegistrationMethod.h"
#include "registration/AlignStructuresByTranslation.h"
#include "registration/AutomaticRegistration.h"
#include "registration/DeformableMesh.h"
#include "registration/ExtractPointClouds.h"
#include "registration/ICP.h"
#include "registration/ImageRegistration.h"
#include "registration/ModifyBehavior.h"
#include "registration/PerRivized.h"
#include "registration/PointCloudICP.h"
#include "registration/PointsAndPlanes.h"

#include <utility>

namespace RivizedPlugin
{
namespace
{
// Offers a data component to the host under the identifier its objects give.
template <class Component>
void registerComponent(Revududu::DataComponentFactory& components)
{
    components.registerComponent(std::make_unique<Component>()->id(), [] { return std::make_unique<Component>(); });
}
}    // namespace

RivizedPlugin::RivizedPlugin() = default;

RivizedPlugin::~RivizedPlugin()
{
    // The member is null before the repository goes, whose destruction withdraws it from the host.
    std::exchange(m_shaderRepository, nullptr).reset();
}

const char* RivizedPlugin::id()
{
    return "Revududu.Rivized";
}

std::string RivizedPlugin::author() const
{
    return RIVIZED_AUTHOR;
}

std::string RivizedPlugin::description() const
{
    return "Plugin for working structured representations of anatomical structures.";
}

int RivizedPlugin::init()
{
    handOverFactories();
    registerDisplay();
    addFilePlugins();
    announceShaderRepository();
    AnatomicalStructureFactory::registerAnatomicalStructure<Revududu::GenericAnatomicalStructure>();
    AnatomicalStructureFactory::registerAnatomicalStructure<Revududu::GenericASC>();
    registerRegistrationMethods();
    return 0;
}

void RivizedPlugin::handOverFactories()
{
    // Declared in this order, the handles release whatever the host left in them in the
    // opposite order: annotations, controllers, algorithms. After a hand-over they are empty.
    std::unique_ptr<Revududu::AlgorithmFactory> algorithms = std::make_unique<RivizedPluginFactory>();
    std::unique_ptr<Revududu::AlgorithmControllerFactory> controllers = std::make_unique<RivizedControllerFactory>();
    std::unique_ptr<Revududu::DataAnnotationFactory> annotations = std::make_unique<ASCDataAnnotationFactory>();
    registerFactories(std::move(algorithms), std::move(controllers), std::move(annotations));
}

void RivizedPlugin::registerDisplay()
{
    using namespace Revududu;
    // Collections are made by code that does not know the display: they ask the host's
    // component factory for their display options under this identifier.
    DataComponentFactory& components = DataComponentFactory::get();
    registerComponent<ASCDisplayOptions>(components);

    DataDisplayHandlerFactory::registerHandler("Revududu.RivizedPlugin.GenericASCDisplayHandler", [] {
        return std::make_unique<ASCDataDisplayHandler<GenericASC, ASCVisualiser>>();
    });
    DataDisplayHandlerFactory::registerHandler("Revududu.RivizedPlugin.ASCSetDisplayHandler",
                                               [] { return std::make_unique<ASCSetDisplayHandler>(); });
    registerComponent<ASCSetDisplayOptions>(components);
}

void RivizedPlugin::addFilePlugins()
{
    Revududu::RevududuFile::addPlugin(std::make_unique<Revududu::GenericASCRevududuFilePlugin>());
    Revududu::RevududuFile::addPlugin(std::make_unique<Revududu::ASCSetRevududuFilePlugin>());
}

void RivizedPlugin::announceShaderRepository()
{
    // A repeated init replaces the repository: the new one is stored before the old one is
    // deleted (and so withdrawn), then the new one is announced.
    auto repository = std::make_unique<Repository_RevududuRivizedPluginShadersRepository>();
    std::exchange(m_shaderRepository, std::move(repository)).reset();
    Revududu::Resource::addRepository(m_shaderRepository.get());
}

void RivizedPlugin::registerRegistrationMethods()
{
    using namespace Revududu::ASCRegistrationMethods;
    using namespace Revududu::AnatomicalStructureRegistrations;
    Revududu::ASCRegistrationMethod::Factory& factory = Revududu::ASCRegistrationMethod::factory();
    factory.registerType<ModifyBehavior>();
    factory.registerType<ExtractPointClouds>();
    factory.registerType<AlignStructuresByTranslation>();
    factory.registerType<PointCloudICP>();
    factory.registerType<ICP>();
    factory.registerType<PerRivized<PointsAndPlanes>>(std::string("PointsAndPlanes"), std::string("Points and Planes"));
    factory.registerType<PerRivized<DeformableMesh>>(std::string("DeformableMesh"), std::string("Deformable Mesh"));
    factory.registerType<PerRivized<ImageRegistration>>(std::string("RigidImages"), std::string("Rigid Images"));
    factory.registerType<PerRivized<AutomaticRegistration>>(std::string("Automatic"), std::string("Automatic"));
}
}    // namespace RivizedPlugin
