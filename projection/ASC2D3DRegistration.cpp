#include "projection/ASC2D3DRegistration.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ApplyStructureDeformation.h"
#include "platform/core/Log.h"
#include "platform/ct/Mesh2D3DRegistrationAlgorithm.h"
#include "platform/ct/SyntheticCTFromMeshAlgorithm.h"
#include "platform/ct/XRay2D3DRegistrationAlgorithm.h"
#include "platform/data/Mesh.h"
#include "platform/image/DataListImages.h"
#include "platform/optimization/Optimizer.h"
#include "platform/optimization/ParameterOptimization.h"
#include "platform/optimization/ScalarParameterWrapper.h"
#include "projection/ScaledIso3ParameterWrapper.h"
#include "registration/ASCRegistration.h"
#include "shapemodel/EvaluateLinearShapeModel.h"
#include "shapemodel/ShapeModelComponents.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <limits>
#include <stdexcept>

namespace Revududu
{
namespace
{
// Shape modes beyond pca_99 are not optimised.
constexpr int maxShapeModes = 100;
// The start poses: a similarity of the whole collection and one per structure, no deformation.
constexpr auto startRegistrationType = AnatomicalStructureRegistration::RegistrationType(
    AnatomicalStructureRegistration::GlobalLinear | AnatomicalStructureRegistration::LocalLinear);
// The cost of a structure that cannot be evaluated: an optimiser stops at such a start at once.
constexpr double notEvaluable = std::numeric_limits<double>::infinity();

/// The mesh of the smallest key, or null.
Mesh* firstMesh(AnatomicalStructure& structure)
{
    for (auto& [key, entry] : structure.meshes())
        if (entry.valid() && entry.value())
            return entry.value().get();
    return nullptr;
}

/// The length of the run pca_0, pca_1, ... in the structure's deformation store: the evaluation
/// stops at the first missing component, so a coefficient behind a gap would never act.
int countShapeModes(const AnatomicalStructure& structure)
{
    int count = 0;
    while (count < maxShapeModes && structure.deformations().has("pca_" + std::to_string(count)))
        ++count;
    return count;
}

/// The same motion written about the centre c (without a centre, a transform is a translation).
ScaledIso3 aboutCentre(const ScaledIso3& transform, const Eigen::Vector3d& c)
{
    if (!transform.center)
        return ScaledIso3(c, Eigen::Matrix3d::Identity(), transform.translation, 1.0);
    const Eigen::Vector3d d = *transform.center - c;
    return ScaledIso3(c, transform.rotation, transform.translation + d - transform.scale * transform.rotation * d,
                      transform.scale);
}

const AnatomicalStructure* focusedStructure(const AnatomicalStructureCollection& collection)
{
    const int focus = collection.focus();
    if (focus < 0 || focus >= collection.numAnatomicalStructures())
        return nullptr;
    return collection.anatomicalStructure(focus);
}

}    // namespace

ASC2D3DRegistration::ASC2D3DRegistration(SharedImageSet& images, AnatomicalStructureCollection& inputCollection,
                                         AnatomicalStructureCollection* shapeModel)
    : m_images(images)
    , m_inputCollection(inputCollection)
    , m_shapeModel(shapeModel)
    , m_initialDeformations(ScaledIso3())
{
    // Everything works on the focused structure: without one there is nothing to register, and
    // the lookup throws before the start registration touches any collection.
    const std::string identifier = m_inputCollection.anatomicalStructure(m_inputCollection.focus())->identifier();
    if (!m_shapeModel)
    {
        m_ownedShapeModel = m_inputCollection.cloneCollection();
        if (!m_ownedShapeModel)
            throw std::invalid_argument("the input collection cannot be copied");
        m_shapeModel = m_ownedShapeModel.get();
    }
    registerStartPoses();
    focusShapeModel(identifier);
    m_inputCollection.signalSelectionChanged.connect(this, [this] { onInputSelectionChanged(); });
    setup();
    m_problem = std::make_unique<ParameterOptimization>(
        [this] { return costFunction(); },
        ScaledIso3ParameterWrapper("ScaledIso3", m_evaluation->evaluatedDeformation.globalPart),
        ScalarParameterWrapper(m_shapeCoefficients, "Shape Model"));
    m_optimizer = m_problem->setupOptimizer(nullptr, 1.0, progress());
    registerAction("resetCurrent", "Reset current structure", [this] { return resetCurrent(); });
    resetCurrent();
}

ASC2D3DRegistration::~ASC2D3DRegistration()
{
    // The output still owned announces its deletion and its structures' removal below: no
    // longer of interest.
    forgetMeshOwner();
    if (m_output)
    {
        m_output->signalDeleted.disconnect(this);
        m_output->anatomicalStructureRemoved.disconnect(this);
    }
}

bool ASC2D3DRegistration::createCompatible(const DataList& data, Algorithm** out)
{
    SharedImageSet* xrayImages = getImage(data, DataKind::Any, Modality::XRay);
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    if (!xrayImages || collections.empty())
        return false;
    if (!out)
        return true;
    AnatomicalStructureCollection* shapeModel =
        collections.size() > 1 && hasShapeModelComponents(*collections[1]) ? collections[1] : nullptr;
    *out = new ASC2D3DRegistration(*xrayImages, *collections.front(), shapeModel);
    return true;
}

void ASC2D3DRegistration::registerStartPoses()
{
    ASCRegistration registration(m_inputCollection, *m_shapeModel, nullptr, nullptr);
    registration.setProgress(progress());
    registration.registrationType.setValue(startRegistrationType);
    registration.compute();
    OwningDataList output = registration.takeOutput();
    std::unique_ptr<Data> first = output.extractFirst();
    if (auto* collection = dynamic_cast<AnatomicalStructureCollection*>(first.get()))
    {
        first.release();
        m_ownedOutput.reset(collection);
        m_output = collection;
        m_output->signalDeleted.connect(this, [this](Data const*) { forgetOutput(); });
        m_output->anatomicalStructureRemoved.connect(this, [this](AnatomicalStructure* removed) {
            if (removed != m_meshOwner)
                return;
            forgetMeshOwner();
            followMesh(nullptr);
        });
    }
    m_evaluation = std::make_unique<EvaluateLinearShapeModel>(*m_shapeModel, m_output);
    m_evaluation->scalingMode.setValue(EvaluateLinearShapeModel::MaxDisplacement);
    takeStartPoses(registration.resultDeformation());
}

void ASC2D3DRegistration::takeStartPoses(const ASCDeformation* registered)
{
    // A failed registration leaves no start pose: every reset then says so.
    if (!registered)
        return;
    m_initialDeformations = registered->clone();
    const ScaledIso3& common = m_initialDeformations.linearPart;
    for (auto& [identifier, deformation] : m_initialDeformations.structureDeformations)
        deformation.globalPart = common * deformation.globalPart;
    // A structure that moved with the collection as a whole has no entry of its own (the
    // registration drops entries equal to the common part); it starts where the common part
    // puts it.
    if (m_output)
        for (const AnatomicalStructure* structure : std::as_const(*m_output).anatomicalStructures())
            m_initialDeformations.structureDeformations.try_emplace(structure->identifier(), common);
    m_initialDeformations.setLinearPartIdentity();
    // The optimiser turns and scales each structure about the centre of its mesh: a turn then
    // hardly moves it as a whole, and a pose without a centre (a translation) could not turn.
    for (auto& [identifier, deformation] : m_initialDeformations.structureDeformations)
    {
        AnatomicalStructure* model = m_shapeModel->anatomicalStructureByIdentifier(identifier);
        const Mesh* mesh = model ? firstMesh(*model) : nullptr;
        if (mesh && mesh->bounds().isValid())
            deformation.globalPart = aboutCentre(deformation.globalPart, mesh->bounds().center());
    }
}

void ASC2D3DRegistration::forgetOutput()
{
    m_output = nullptr;
    forgetMeshOwner();
    // The CT must not read the deleted mesh again.
    if (m_registration2D3D)
        m_registration2D3D->syntheticCT().clearMesh();
}

void ASC2D3DRegistration::showMesh(AnatomicalStructure& owner, Mesh& mesh)
{
    m_registration2D3D->syntheticCT().setMesh(mesh);
    if (m_meshOwner == &owner)
        return;
    forgetMeshOwner();
    m_meshOwner = &owner;
    // The CT refers to the mesh: once the store lets it go, the CT must not read it again.
    auto& meshes = owner.meshes();
    const auto follow = [this] { followMesh(firstMesh(*m_meshOwner)); };
    m_meshOwnerWatch = {meshes.entryAdded.connect(this, [follow](const auto&, auto&) { follow(); }),
                        meshes.entryRemoved.connect(this, [follow](const auto&, auto&) { follow(); }),
                        meshes.entryModified.connect(this, [follow](const auto&, auto&, auto&) { follow(); })};
}

void ASC2D3DRegistration::followMesh(Mesh* mesh)
{
    CT::SyntheticCTFromMeshAlgorithm& ct = m_registration2D3D->syntheticCT();
    // Changes of the mesh in place (each cost evaluation makes them) keep the CT's mesh.
    if (ct.mesh() == mesh)
        return;
    if (mesh)
    {
        ct.setMesh(*mesh);
        ct.update();
    }
    else
        ct.clearMesh();
    m_registration2D3D->signalAlgorithmChanged.emitSignal();
}

void ASC2D3DRegistration::forgetMeshOwner()
{
    for (const std::shared_ptr<SignalConnection>& connection : m_meshOwnerWatch)
        connection->disconnect();
    m_meshOwnerWatch.clear();
    m_meshOwner = nullptr;
}

std::optional<std::string> ASC2D3DRegistration::currentIdentifier() const
{
    const AnatomicalStructure* focused = focusedStructure(m_inputCollection);
    if (!focused)
        return std::nullopt;
    return focused->identifier();
}

void ASC2D3DRegistration::focusShapeModel(const std::string& identifier)
{
    // By identifier, not by index: the collections need not hold their structures in the same
    // order, and a stale model focus would evaluate another structure's shape.
    const AnatomicalStructure* focused = focusedStructure(*m_shapeModel);
    if (focused && focused->identifier() == identifier)
        return;
    const AnatomicalStructure* wanted = m_shapeModel->anatomicalStructureByIdentifier(identifier);
    m_shapeModel->setFocus(wanted ? m_shapeModel->anatomicalStructureIndex(wanted) : -1);
}

void ASC2D3DRegistration::onInputSelectionChanged()
{
    const std::optional<std::string> identifier = currentIdentifier();
    if (!identifier)
        return;
    focusShapeModel(*identifier);
    setup();
    resetCurrent();
}

std::optional<ASC2D3DRegistration::Counterparts> ASC2D3DRegistration::currentCounterparts() const
{
    const std::optional<std::string> identifier = currentIdentifier();
    if (!identifier || !m_output)
        return std::nullopt;
    Counterparts counterparts;
    counterparts.output = m_output->anatomicalStructureByIdentifier(*identifier);
    counterparts.model = m_shapeModel->anatomicalStructureByIdentifier(*identifier);
    if (!counterparts.output || !counterparts.model || focusedStructure(*m_shapeModel) != counterparts.model)
        return std::nullopt;
    counterparts.mesh = firstMesh(*counterparts.output);
    if (!counterparts.mesh)
        return std::nullopt;
    return counterparts;
}

bool ASC2D3DRegistration::setup()
{
    return !prepareCurrent();
}

std::optional<std::string> ASC2D3DRegistration::prepareCurrent()
{
    const std::optional<std::string> identifier = currentIdentifier();
    if (!identifier)
        return "no structure has the focus";
    if (!m_output)
        return "there is no output collection";
    AnatomicalStructure* output = m_output->anatomicalStructureByIdentifier(*identifier);
    if (!output)
        return *identifier + " is not in the output collection";
    Mesh* mesh = firstMesh(*output);
    if (!mesh)
        return *identifier + " has no mesh";
    if (!m_registration2D3D)
    {
        m_registration2D3D = std::make_unique<CT::Mesh2D3DRegistrationAlgorithm>(m_images, *mesh);
        m_registration2D3D->xrayRegistration().setActionFlag("compute", true);
        showMesh(*output, *mesh);
        signal2D3DAlgorithmChanged.emitSignal();
    }
    else if (m_registration2D3D->syntheticCT().mesh() != mesh)
        showMesh(*output, *mesh);

    const AnatomicalStructure* model = m_shapeModel->anatomicalStructureByIdentifier(*identifier);
    if (!model)
        return *identifier + " is not in the shape model";
    const int modes = countShapeModes(*model);
    Log::logLazily(Log::Info, "", [modes] { return fmt::format("Number of shape models: {}", modes); });
    m_shapeCoefficients.assign(std::size_t(modes), 0.0);
    if (m_problem)
        m_optimizer = m_problem->setupOptimizer(m_optimizer, 1.0, nullptr);
    m_registration2D3D->signalAlgorithmChanged.emitSignal();
    return std::nullopt;
}

Algorithm::Status ASC2D3DRegistration::resetCurrent()
{
    const std::optional<std::string> identifier = currentIdentifier();
    const auto start = identifier ? m_initialDeformations.structureDeformations.find(*identifier)
                                  : m_initialDeformations.structureDeformations.end();
    if (start == m_initialDeformations.structureDeformations.end())
    {
        Log::error("", "No initialization for structure " + identifier.value_or(""));
        return Error;
    }
    m_evaluation->evaluatedDeformation = start->second.clone();
    std::fill(m_shapeCoefficients.begin(), m_shapeCoefficients.end(), 0.0);
    if (!m_problem)
        return Success;
    m_problem->paramBuffer();
    if (m_registration2D3D)
        m_registration2D3D->signalAlgorithmChanged.emitSignal();
    // Shows the start in the output collection and the CT (without counterparts it changes
    // nothing).
    costFunction();
    if (m_registration2D3D)
        m_registration2D3D->signalAlgorithmChanged.emitSignal();
    return Success;
}

double ASC2D3DRegistration::costFunction()
{
    const std::optional<Counterparts> current = currentCounterparts();
    if (!current || !m_registration2D3D)
        return notEvaluable;
    m_evaluation->coefficients.setValue(m_shapeCoefficients);
    m_evaluation->compute();
    Mesh* mesh = current->mesh;
    applyDeformation(*current->model, m_evaluation->evaluatedDeformation, *current->output);
    CT::SyntheticCTFromMeshAlgorithm& ct = m_registration2D3D->syntheticCT();
    if (ct.mesh() != mesh)
        showMesh(*current->output, *mesh);
    ct.update();
    const CT::Gl2D3DRegistration& level = m_registration2D3D->xrayRegistration().currentRegistration();
    signalAlgorithmChanged.emitSignal();
    signalParametersChanged.emitSignal();
    return level.evaluate();
}

void ASC2D3DRegistration::setOptimisingFlags(int value)
{
    if (!m_registration2D3D)
        return;
    const CT::XRay2D3DRegistrationAlgorithm& xray = m_registration2D3D->xrayRegistration();
    for (int i = 0; i < xray.numberOfNestedRegistrations(); ++i)
        xray.nestedRegAlg(i).optimising.setValue(value);
}

void ASC2D3DRegistration::compute()
{
    // The status says what happened, so that a host running it without its panel can tell.
    if (!m_optimizer)
    {
        Log::error("", "Missing optimizer instance");
        setStatus(Error);
        return;
    }
    if (!m_output)
    {
        Log::error("", "Missing output anatomical structure, should have been generated in constructor");
        setStatus(Error);
        return;
    }
    std::vector<std::string> skipped;
    int registered = 0;
    for (int index = 0; m_output && index < m_output->numAnatomicalStructures(); ++index)
    {
        const std::string identifier = m_output->anatomicalStructure(index)->identifier();
        const AnatomicalStructure* input = m_inputCollection.anatomicalStructureByIdentifier(identifier);
        m_inputCollection.setFocus(input ? m_inputCollection.anatomicalStructureIndex(input) : -1);
        const std::optional<std::string> refusal =
            input ? prepareCurrent() : std::optional(identifier + " is not in the input collection");
        if (refusal)
        {
            skipped.push_back(*refusal);
            continue;
        }
        beforeOptimization();
        CT::XRay2D3DRegistrationAlgorithm& xray = m_registration2D3D->xrayRegistration();
        xray.currentRegistrationIndex.setValue(xray.numberOfNestedRegistrations() - 1);
        m_optimizer->setProgress(progress());
        m_optimizer->run(m_problem->paramBuffer());
        const bool canceled = m_optimizer->status() == Optimizer::Status::Canceled;
        if (!canceled)
        {
            xray.currentRegistrationIndex.setValue(0);
            m_optimizer->run(m_problem->paramBuffer());
        }
        afterOptimization();
        // A cancelled run stops the whole walk, not only this structure.
        if (canceled || m_optimizer->status() == Optimizer::Status::Canceled)
        {
            setStatus(Error);
            return;
        }
        ++registered;
    }
    // A run that skipped every structure changed nothing: it must not pass for a registration.
    if (registered == 0)
    {
        Log::error("", skipped.empty() ? "Registered no structure: the output collection holds none"
                                       : fmt::format("Registered no structure: {}", fmt::join(skipped, "; ")));
        setStatus(Error);
        return;
    }
    if (!skipped.empty())
        Log::warning("", fmt::format("Registered {} of {} structures, skipped: {}", registered,
                                     registered + int(skipped.size()), fmt::join(skipped, "; ")));
    setStatus(Success);
}

OwningDataList ASC2D3DRegistration::takeOutput()
{
    return OwningDataList::of(std::move(m_ownedOutput));
}

void ASC2D3DRegistration::beforeOptimization()
{
    setOptimisingFlags(1);
}

void ASC2D3DRegistration::afterOptimization()
{
    setOptimisingFlags(0);
    if (m_registration2D3D)
        m_registration2D3D->signalAlgorithmChanged.emitSignal();
}

void ASC2D3DRegistration::setOptimizer(std::shared_ptr<Optimizer> optimizer)
{
    if (m_problem)
        m_optimizer = m_problem->setupOptimizer(std::move(optimizer), 1.0, nullptr);
}

std::optional<double> ASC2D3DRegistration::costFunctionValue()
{
    if (!m_problem)
        return std::nullopt;
    return costFunction();
}
}    // namespace Revududu
