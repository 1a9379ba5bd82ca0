#include "shapemodel/EvaluateLinearShapeModel.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ApplyStructureDeformation.h"
#include "platform/core/Log.h"
#include "platform/data/LinkSelection.h"
#include "platform/data/Mesh.h"
#include "shapemodel/ShapeModelComponents.h"

#include <fmt/format.h>

#include <algorithm>

namespace Revududu
{
namespace
{
using Displacements = Eigen::Map<Eigen::Matrix<double, 3, Eigen::Dynamic>>;
using ConstDisplacements = Eigen::Map<const Eigen::Matrix<double, 3, Eigen::Dynamic>>;

// Stored models and the 2D/3D registration know the attribute by this very spelling.
const std::string divisorAttributePrefix = "max_displacment_mesh_deformation_";

// The divisor of one component's displacements of a mesh in MaxDisplacement mode: cached on the
// model's entry; computed and stored there the first time.
double cachedDivisor(KeyValueStore<AnatomicalStructureDeformation>::Entry& entry, const std::string& meshKey,
                     const AnatomicalStructurePointwiseDeformation& component)
{
    const std::string name = divisorAttributePrefix + meshKey;
    double divisor = 1.0;
    if (entry.attributes().param(name, divisor))
        return divisor;
    divisor = 1.0;
    if (component.displacements && !component.displacements->empty())
    {
        const auto& d = *component.displacements;
        divisor = std::max(1.0, ConstDisplacements(d.front().data(), 3, Eigen::Index(d.size())).colwise().norm().maxCoeff());
    }
    entry.modify([&](Properties& attributes) { attributes.setParam(name, divisor); });
    return divisor;
}

// Whether the target store holds every object of the source store that the structure applier
// would otherwise create in it.
template <class T>
bool holdsEveryObjectOf(const KeyValueStore<T>& target, const KeyValueStore<T>& source)
{
    using Traits = KeyValueStoreTraits<T>;
    for (const auto& [key, entry] : source)
    {
        if (!entry.valid() || !Traits::holdsObject(entry.value()))
            continue;
        if (!target.has(key))
            return false;
        if constexpr (Traits::isObjectStore)
            if (!target[key].valid() || !target[key].value())
                return false;
    }
    return true;
}

// Whether the target structure lacks an object of the source: keypoints, planes and every kind
// of object, not the stored deformations.
bool lacksAnObjectOf(const AnatomicalStructure& target, const AnatomicalStructure& source)
{
    return !holdsEveryObjectOf(target.keypoints(), source.keypoints()) ||
           !holdsEveryObjectOf(target.planes(), source.planes()) ||
           !holdsEveryObjectOf(target.splines(), source.splines()) ||
           !holdsEveryObjectOf(target.graphs(), source.graphs()) ||
           !holdsEveryObjectOf(target.pointClouds(), source.pointClouds()) ||
           !holdsEveryObjectOf(target.meshes(), source.meshes()) ||
           !holdsEveryObjectOf(target.images(), source.images());
}

// How many components the structure holds in an unbroken run from "pca_0".
std::size_t componentRun(const AnatomicalStructure& structure)
{
    std::size_t count = 0;
    while (structure.deformations().has("pca_" + std::to_string(count)))
        ++count;
    return count;
}

// The mesh under the key, or null when the structure holds none there.
const Mesh* meshOf(const AnatomicalStructure& structure, const std::string& key)
{
    if (!structure.meshes().has(key))
        return nullptr;
    const auto& entry = structure.meshes()[key];
    return entry.valid() ? entry.value().get() : nullptr;
}
}    // namespace

EvaluateLinearShapeModel::EvaluateLinearShapeModel(AnatomicalStructureCollection& model,
                                                   AnatomicalStructureCollection* target)
    : m_model(model)
    , m_target(target)
{
    if (!m_target && (m_ownedOutput = model.cloneCollection()))
    {
        // The copy shows the evaluated shape; it is no model of its own.
        for (AnatomicalStructure* structure : m_ownedOutput->anatomicalStructures())
            structure->deformations().clear();
        m_target = m_ownedOutput.get();
        m_link = std::make_unique<LinkSelection>(DataList{&m_model, m_target});
    }
    followTarget();
    m_model.signalSelectionChanged.connect(this, [this] { reset(); });
    // A slider of the panel reaches ±2; stored modes are a few standard deviations wide, and
    // the 2D/3D registration's coefficients are millimetres of the largest displacement.
    coefficients.setBounds(-1000.0, 1000.0);
    scalingMode.setValueNames("Unscaled, MaxDisplacement");
}

EvaluateLinearShapeModel::~EvaluateLinearShapeModel()
{
    m_link.reset();
    // The copy still owned announces its deletion below: no longer of interest.
    if (m_target)
        m_target->signalDeleted.disconnect(this);
}

void EvaluateLinearShapeModel::followTarget()
{
    if (m_target)
        m_target->signalDeleted.connect(this, [this](Data const*) { m_target = nullptr; });
}

bool EvaluateLinearShapeModel::createCompatible(const DataList& data, Algorithm** out)
{
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    if (data.empty() || data.size() > 2 || collections.size() != data.size())
        return false;
    if (!hasShapeModelComponents(*collections.front()))
        return false;
    if (out)
        *out = new EvaluateLinearShapeModel(*collections.front(), collections.size() > 1 ? collections[1] : nullptr);
    return true;
}

void EvaluateLinearShapeModel::compute()
{
    const int focus = m_model.focus();
    if (focus < 0 || focus >= m_model.numAnatomicalStructures())
    {
        Log::error("", "No structure of the shape model has the focus: focus the structure to evaluate (on the "
                       "host's command line with --focus <index>)");
        setStatus(MissingInput);
        return;
    }
    if (!parametersWithinRange(""))
        return;
    AnatomicalStructure& structure = *m_model.anatomicalStructure(focus);
    // A coefficient without a component is a slider beyond the components or a list meant for
    // a richer model: the components that exist still apply.
    const std::size_t components = componentRun(structure);
    if (coefficients.value().size() > components)
        Log::logLazily(Log::Error, "", [&] {
            const std::string held = components == 0 ? std::string("no component")
                                                     : fmt::format("{} component(s), pca_0 to pca_{}", components,
                                                                   components - 1);
            return fmt::format("More PCA coefficients than components: {} given, but structure {} has {}; those "
                               "beyond add nothing",
                               coefficients.value().size(), structure.identifier(), held);
        });

    for (auto* parts : {&evaluatedDeformation.meshDeformations, &evaluatedDeformation.pointCloudDeformations,
                        &evaluatedDeformation.graphDeformations, &evaluatedDeformation.splineDeformations})
        for (auto& [key, part] : *parts)
            if (part.displacements)
                std::fill(part.displacements->begin(), part.displacements->end(), Eigen::Vector3d::Zero());
    accumulate(structure, components);
    setStatus(Success);

    signalEvaluated.emitSignal();
    // Looked up only now: a handler of the signal may have changed the target.
    AnatomicalStructure* written = m_target ? m_target->anatomicalStructureByIdentifier(structure.identifier()) : nullptr;
    if (!written)
        return;
    // Objects the target lacks are created. A target that holds them all (the copy always does,
    // unless S gained an object since) is written without creating, which leaves out only the
    // model's components: its deformation stores were emptied of them, and carrying ten
    // mesh-sized components back into it would cost every move more than the shape itself.
    applyDeformation(structure, evaluatedDeformation, *written, lacksAnObjectOf(*written, structure), false);
    m_target->collectionChanged.emitSignal();
}

void EvaluateLinearShapeModel::accumulate(AnatomicalStructure& structure, std::size_t componentCount)
{
    const std::vector<double>& c = coefficients.value();
    auto& components = structure.deformations();
    for (std::size_t n = 0; n < std::min(c.size(), componentCount); ++n)
    {
        auto& entry = components["pca_" + std::to_string(n)];
        for (const auto& part : entry.value().meshDeformations)
        {
            const std::string& meshKey = part.first;
            const AnatomicalStructurePointwiseDeformation& component = part.second;
            const Mesh* mesh = meshOf(structure, meshKey);
            if (!mesh)
                continue;
            const double divisor = scalingMode.value() == MaxDisplacement ? cachedDivisor(entry, meshKey, component) : 1.0;
            std::vector<Eigen::Vector3d>& sum = accumulator(meshKey, mesh->numberOfVertices());
            if (!component.displacements)
                continue;
            const std::vector<Eigen::Vector3d>& d = *component.displacements;
            if (d.size() != sum.size())
            {
                // Read vertex by vertex, a list of another length would mean some other mesh.
                Log::logLazily(Log::Warning, "", [&] {
                    return fmt::format("Component pca_{} of structure {} holds {} displacements for the {} vertices of "
                                       "mesh {}; it adds nothing",
                                       n, structure.identifier(), d.size(), sum.size(), meshKey);
                });
                continue;
            }
            if (sum.empty())
                continue;
            const Eigen::Index count = Eigen::Index(sum.size());
            Displacements(sum.front().data(), 3, count).noalias() +=
                (c[n] / divisor) * ConstDisplacements(d.front().data(), 3, count);
        }
    }
}

std::vector<Eigen::Vector3d>& EvaluateLinearShapeModel::accumulator(const std::string& meshKey, int vertexCount)
{
    const std::size_t count = std::size_t(vertexCount);
    auto& parts = evaluatedDeformation.meshDeformations;
    auto it = parts.find(meshKey);
    if (it == parts.end())
        it = parts
                 .emplace(meshKey, AnatomicalStructurePointwiseDeformation(
                                       ScaledIso3(), std::vector<Eigen::Vector3d>(count, Eigen::Vector3d::Zero())))
                 .first;
    auto& displacements = it->second.displacements;
    if (!displacements)
        displacements.emplace(count, Eigen::Vector3d::Zero());
    else if (displacements->size() != count)
    {
        Log::logLazily(Log::Warning, "", [] { return "Resizing displacements"; });
        displacements->assign(count, Eigen::Vector3d::Zero());
    }
    return *displacements;
}

OwningDataList EvaluateLinearShapeModel::takeOutput()
{
    return OwningDataList::of(std::move(m_ownedOutput));
}

void EvaluateLinearShapeModel::reset()
{
    coefficients.setValue({});
    evaluatedDeformation = AnatomicalStructureDeformation(ScaledIso3());
}
}    // namespace Revududu
