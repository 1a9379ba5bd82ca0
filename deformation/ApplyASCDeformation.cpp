/*
 * Moves an image set along with a structure deformation in two stages: the linear part goes into
 * the image poses, and the remainder becomes a dense displacement field. A menu run enters through
 * compute(), which gets the deformation from the installed registration and passes it to
 * applyDeformation(). There, as in the variant for one structure, the deformation is sampled into
 * records, the records are oriented to suit the moved poses, a grid is chosen, and the field is
 * filled and attached. The order matters, because the grid is derived from the already moved image
 * and the oriented records. The installed registration is shared by all instances.
 */
#include "deformation/ApplyASCDeformation.h"

#include "deformation/ASCDeformation.h"
#include "deformation/ASCDeformationField.h"
#include "deformation/ASCDeformationLog.h"
#include "model/AnatomicalStructureCollection.h"
#include "model/ApplyScaledIso3.h"
#include "platform/core/MemoryBudget.h"
#include "platform/core/RandomGenerator.h"
#include "platform/gl/ImageProgram.h"
#include "platform/gl/ProgramCache.h"
#include "platform/gl/VersionInfo.h"
#include "platform/image/DataListImages.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/SharedImageSet.h"

#include <fmt/format.h>

#include <climits>
#include <cmath>

namespace Revududu
{
namespace
{
// The set's current dense deformation, when it is a displacement field.
std::shared_ptr<GlDenseDeformation> currentField(const std::shared_ptr<Deformation>& deformation)
{
    // The cast gives null for a missing deformation as well as for one of another type, so neither
    // is offered for reuse.
    return std::dynamic_pointer_cast<GlDenseDeformation>(deformation);
}

// Inversion concerns the linear part alone; the extra matrix is handed on exactly as given, and a
// null pointer becomes an empty optional.
bool applyLinearPart(SharedImageSet& set, const ScaledIso3& linear, bool invert, const Eigen::Matrix4d* extra)
{
    const std::optional<Eigen::Matrix4d> extraMatrix = extra ? std::optional<Eigen::Matrix4d>(*extra) : std::nullopt;
    if (applyScaledIso3(set, invert ? linear.inverse() : linear, set, extraMatrix))
        return true;
    Log::error(detail::applyASCDeformationCategory, "Failed to apply global part of deformation");
    return false;
}

void logNoField()
{
    Log::error(detail::applyASCDeformationCategory, "Failed to get/create suitable deformation");
}

// The function-local static is constructed on first use, so a registration can be installed even
// during static initialization of another source file.
ApplyASCDeformation::CollectionRegistration& installedCollectionRegistration()
{
    static ApplyASCDeformation::CollectionRegistration registration;
    return registration;
}
}    // namespace

void ApplyASCDeformation::setCollectionRegistration(CollectionRegistration registration)
{
    installedCollectionRegistration() = std::move(registration);
}

void ApplyASCDeformation::compute()
{
    if (!parametersWithinRange(detail::applyASCDeformationCategory))
        return;
    // The error status stands until the last statement replaces it, so the plain returns below
    // report a failure without setting anything.
    setStatus(Error);
    if (!m_secondCollection || !m_firstCollection || !m_imageSet)
    {
        Log::error(detail::applyASCDeformationCategory, "Missing input data");
        return;
    }
    // The field covers at least the image itself: a grid that cannot cover it is refused
    // before the registration, not after it.
    if (const SharedImage* image = m_imageSet->get(-1))
        if (const std::optional<std::string> refusal =
                oversizedField((image->descriptor().extent() / resolution.value()).array().ceil()))
        {
            Log::error(detail::applyASCDeformationCategory, *refusal);
            return;
        }
    // An empty function, the state before anything is installed, yields Error and takes the same
    // path as a registration that failed.
    const CollectionRegistration& registerCollections = installedCollectionRegistration();
    std::variant<ASCDeformation, int> result =
        registerCollections ? registerCollections(*m_firstCollection, *m_secondCollection, progress()) : Error;
    if (const int* failure = std::get_if<int>(&result))
    {
        Log::error(detail::applyASCDeformationCategory, "ASCASCRegistration failed");
        // A registration that returns Success but no deformation must not pass as success, because
        // the image set has not been touched; it becomes Error.
        setStatus(*failure != Success ? *failure : Error);
        return;
    }
    // The result carries the second collection onto the first; inverted, the image content
    // moves from the first collection's structures to the second's.
    setStatus(applyDeformation(*m_imageSet, *m_secondCollection, std::get<ASCDeformation>(result), nullptr, true,
                               nullptr));
}

ApplyASCDeformation::ApplyASCDeformation()
    : m_programCache(std::make_unique<GL::ProgramCache>(
          std::make_shared<GL::ImageProgram>("RevududuRivizedPluginShadersRepository/ApplyASCDeformation.frag"), 10))
{
    // compute() checks these bounds before it divides the image extent by the resolution, so the
    // divisor there is at least 0.1.
    resolution.setBounds(0.1, 100.0);
    approximateVerticesPerMesh.setBounds(0, 100000);
}

std::optional<std::string> ApplyASCDeformation::oversizedField(const Eigen::Vector3d& voxels) const
{
    // Three single floats a voxel; the GPU's copy lies in its own memory.
    const std::string cause = targetDescriptor ? std::string("the given field grid")
                                               : fmt::format("\"resolution\" {} mm", resolution.value());
    // The last argument is the size of one voxel in bytes, 3 x 4 = 12. A grid of 300 x 300 x 200
    // has 18 million voxels and so needs 216 million bytes.
    return MemoryBudget::gridRefusal(cause, "a displacement field", voxels, 12.0);
}

// The three inputs are kept as plain pointers without ownership, so they must outlive the
// algorithm or at least its last use of them.
ApplyASCDeformation::ApplyASCDeformation(SharedImageSet& imageSet, AnatomicalStructureCollection& firstCollection,
                                         AnatomicalStructureCollection& secondCollection)
    : ApplyASCDeformation()
{
    m_imageSet = &imageSet;
    m_firstCollection = &firstCollection;
    m_secondCollection = &secondCollection;
}

// Defined here because the header only forward-declares GL::ProgramCache, and the unique_ptr needs
// the complete type to destroy it.
ApplyASCDeformation::~ApplyASCDeformation() = default;

bool ApplyASCDeformation::createCompatible(const DataList& data, Algorithm** out)
{
    const std::vector<SharedImageSet*> images = getImages(data, DataKind::Image, Modality::Any);
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    if (images.size() != 1 || collections.size() != 2)
        return false;
    // The order in the data list decides the direction: the first collection found is the fixed
    // one, the second the moving one.
    if (out)
        *out = new ApplyASCDeformation(*images.front(), *collections[0], *collections[1]);
    return true;
}

int ApplyASCDeformation::applyDeformation(SharedImageSet& set, const AnatomicalStructureCollection& collection,
                                          const ASCDeformation& deformation,
                                          const AnatomicalStructureCollection* secondCollection, bool invert,
                                          const Eigen::Matrix4d* extra)
{
    // The poses move first because the field's grid is later built from the image as it then lies,
    // and the records are oriented on the assumption that the linear part is already in the poses.
    if (!applyLinearPart(set, deformation.linearPart, invert, extra))
        return 1;
    if (deformation.isEqualToLinearPart(1e-6))
    {
        // The poses now express the whole deformation; a field left from an earlier run would be
        // applied on top of them.
        set.setDeformation(nullptr, -1);
        return 0;
    }
    std::optional<DeformationData> data = buildDeformationData(collection, deformation, secondCollection);
    if (!data)
        return 1;
    if (data->empty())
    {
        Log::warning(detail::applyASCDeformationCategory, "No keypoints for nonlinear part to apply found.");
        // The linear part has been applied by now, so this counts as success.
        return 0;
    }
    // applyScaledIso3 refuses a set without images, so the set has a current image here.
    orient(*data, deformation.linearPart, invert);
    // The records must be oriented before this call, because the bounding grid is computed from
    // where they send the image.
    std::shared_ptr<GlDenseDeformation> field = createEmptyDeformation(*set.get(-1), &*data);
    if (!field)
    {
        logNoField();
        return 1;
    }
    return fillAndAttach(set, *data, std::move(field));
}

int ApplyASCDeformation::applyDeformationSingleAS(SharedImageSet& set, const AnatomicalStructure& structure,
                                                  const ScaledIso3& linear,
                                                  const AnatomicalStructureDeformation& deformation,
                                                  const AnatomicalStructure* secondStructure, bool invert,
                                                  const Eigen::Matrix4d* extra)
{
    if (!applyLinearPart(set, linear, invert, extra))
        return 1;
    // The linear part alone suffices only if the structure adds nothing of its own: no nonlinear
    // part, and a global part that is the identity within 1e-6.
    if (deformation.isLinear() &&
        (deformation.globalPart.toMatrix() - Eigen::Matrix4d::Identity()).norm() < 1e-6)
    {
        set.setDeformation(nullptr, -1);
        return 0;
    }
    // The fixed seed, the same as in buildDeformationData(), makes repeated runs draw the same
    // mesh vertices and so give the same field.
    Random::Generator generator(10);
    DeformationData data;
    // The first index is 0 because the data is still empty: a record's index is the position of
    // its matrix in data.matrices.
    if (!addToDeformationData(0, generator, approximateVerticesPerMesh.value(), data, &structure, linear, deformation,
                              secondStructure))
    {
        Log::error(detail::applyASCDeformationCategory, "Failed to build deformation data");
        return 1;
    }
    if (data.empty())
    {
        Log::warning(detail::applyASCDeformationCategory, "No keypoints for nonlinear part to apply found.");
        return 0;
    }
    orient(data, linear, invert);
    std::shared_ptr<GlDenseDeformation> field = createEmptyDeformation(*set.get(-1), &data);
    if (!field)
    {
        logNoField();
        return 1;
    }
    return fillAndAttach(set, data, std::move(field));
}

// With D the sampled map and L the linear part, the field must send a final position to where its
// content lies after the pose change. Inverted, the poses moved by L^-1, so the content of D(p)
// lies at L^-1 D(p) and must appear at p: the map is L^-1 D. Otherwise the content of p lies at L
// p and must appear at D(p): the map is L D^-1. If L is a shift by 10 and D(p) = p + 12, the first
// gives p + 2 and the second p - 2.
void ApplyASCDeformation::orient(DeformationData& data, const ScaledIso3& linear, bool invert) const
{
    if (invert)
        leftMultiply(linear.inverse(), data);
    else
    {
        invertDeformationData(data);
        leftMultiply(linear, data);
    }
}

int ApplyASCDeformation::fillAndAttach(SharedImageSet& set, const DeformationData& data,
                                       std::shared_ptr<GlDenseDeformation> field)
{
    // A new field is attached only after a complete fill, so a failed or stopped one leaves the
    // set's deformation pointer unchanged.
    if (fill(data, *field) != 0)
        return 1;
    // Compares pointers: when the set's own field was reused, it is attached already.
    if (set.deformation(-1) != field)
        set.setDeformation(field, -1);
    return 0;
}

int ApplyASCDeformation::fill(const DeformationData& data, GlDenseDeformation& field)
{
    bool gpu = false;
    if (useGPU.value())
    {
        gpu = GL::versionInfo() >= Utils::Version(4, 4, 0);
        if (!gpu)
            Log::warning(detail::applyASCDeformationCategory, "OpenGL 4.4 unavailable for ApplyASCDeformation; using CPU fallback");
    }
    if (gpu)
    {
        if (!m_programCache)
        {
            Log::error(detail::applyASCDeformationCategory, "Error with shader compilation");
            return 1;
        }
        // Tells a fill the user stopped from one whose program could not run. The first must end
        // here, or the CPU would start the same work again; the second falls through to the CPU.
        bool canceled = false;
        if (ASCDeformationField::runASCDeformationShader(data, *m_programCache, field, progress(), &canceled))
            return 0;
        if (canceled)
            return 1;
        const std::size_t matrices = data.matrices.size();
        Log::logLazily(Log::Warning, detail::applyASCDeformationCategory, [matrices] {
            return fmt::format("Deformation program for {} matrices unavailable in ApplyASCDeformation; using CPU "
                               "fallback",
                               matrices);
        });
    }
    return ASCDeformationField::runASCDeformationCPU(data, field, progress()) ? 0 : 1;
}

std::shared_ptr<GlDenseDeformation> ApplyASCDeformation::createEmptyDeformation(SharedImage& image,
                                                                                const DeformationData* data) const
{
    ImageDescriptorWorld grid;
    if (targetDescriptor)
        grid = *targetDescriptor;
    else if (data && !data->empty())
        grid = ASCDeformationField::createBoundingDesc(image, resolution.value(), *data);
    else
    {
        // Without samples the bounding construction has no extent: the image's own region at
        // spacing "resolution" serves, so that a registration can still attach a field.
        grid = image.descriptorWorld();
        const double r = resolution.value();
        const Eigen::Vector3d extent = grid.extent();
        Eigen::Vector3i dims = Eigen::Vector3i::Zero();
        for (int axis = 0; axis < 3; ++axis)
        {
            // Rounds up so that the voxels cover the whole extent: 100.3 mm at 0.5 mm gives 200.6
            // and hence 201 voxels.
            const double count = std::ceil(extent[axis] / r);
            // The range test comes before the conversion because casting a non-finite or too large
            // double to int is undefined. Such an axis gets 0, and one zero axis makes the whole
            // grid empty below.
            dims[axis] = std::isfinite(count) && count >= 1.0 && count < double(INT_MAX) ? int(count) : 0;
        }
        grid.setDimensions(dims.minCoeff() > 0 ? dims : Eigen::Vector3i::Zero(), grid.channels);
        grid.setSpacing(Eigen::Vector3d::Constant(r), true);
    }
    // Checked again here although compute() has tested the image's own extent: the bounding grid
    // of the deformed image can be larger, and the other callers have made no check at all.
    if (const std::optional<std::string> refusal = oversizedField(grid.dimensions().cast<double>()))
    {
        Log::error(detail::applyASCDeformationCategory, *refusal);
        return nullptr;
    }
    return ASCDeformationField::getOrReplaceDeformation(currentField(image.deformation()), grid);
}
}    // namespace Revududu
