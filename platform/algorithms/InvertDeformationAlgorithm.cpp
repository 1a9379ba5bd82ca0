#include "platform/algorithms/InvertDeformationAlgorithm.h"

#include "platform/algorithms/ChannelValues.h"
#include "platform/algorithms/TrilinearStencil.h"
#include "platform/core/Log.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>
#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace Revududu
{
namespace
{
constexpr const char* invertDeformationLogCategory = "InvertDeformationAlgorithm";

void report(int level, const std::string& text)
{
    Log::log(level, invertDeformationLogCategory, text);
}

// The displacement vectors of a field, decoded to double once, with trilinear sampling in
// world coordinates clamped to the grid.
class SampledField
{
public:
    explicit SampledField(const SharedImage& image)
        : m_dimensions(image.descriptor().dimensions())
        , m_worldToPixel(image.descriptorWorld().worldToPixelMatrix())
        , m_vectors(std::size_t(m_dimensions.prod()))
    {
        for (int c = 0; c < 3; ++c)
        {
            const std::vector<double> values = *channelRealValues(*image.mem(), c);
            for (std::size_t v = 0; v < m_vectors.size(); ++v)
                m_vectors[v][c] = values[v];
        }
    }

    Eigen::Vector3d at(const Eigen::Vector3d& world) const
    {
        const Eigen::Vector3d pixel = (m_worldToPixel * world.homogeneous()).head<3>();
        Eigen::Vector3d sum = Eigen::Vector3d::Zero();
        TrilinearStencil::clamped(pixel, m_dimensions).forEachCorner([&](std::ptrdiff_t voxel, double weight) {
            if (weight != 0.0)
                sum += weight * m_vectors[std::size_t(voxel)];
        });
        return sum;
    }

private:
    Eigen::Vector3i m_dimensions;
    Eigen::Matrix4d m_worldToPixel;
    std::vector<Eigen::Vector3d> m_vectors;
};

const GlDenseDeformation* denseFieldOf(const SharedImageSet& set)
{
    const auto* field = dynamic_cast<const GlDenseDeformation*>(set.deformation(-1).get());
    if (!field)
        return nullptr;
    const MemImage* mem = field->displacementField().mem();
    if (!mem || mem->descriptor().channels < 3 || mem->descriptor().numberOfElements() == 0)
        return nullptr;
    return field;
}
}    // namespace

InvertDeformationAlgorithm::InvertDeformationAlgorithm(const SharedImageSet& input, SharedImageSet* reference)
    : m_input(input)
    , m_reference(reference)
{
}

InvertDeformationAlgorithm::~InvertDeformationAlgorithm() = default;

void InvertDeformationAlgorithm::compute()
{
    m_inverse.reset();
    m_largestResidual = 0.0;
    const GlDenseDeformation* field = denseFieldOf(m_input);
    if (!field)
    {
        report(Log::Error, "The input carries no dense displacement field with three channels to invert");
        setStatus(Error);
        return;
    }
    const SampledField u(field->displacementField());

    const SharedImage* gridImage = m_reference && m_reference->get(-1) ? m_reference->get(-1) : &field->displacementField();
    // The field's layout: three float channels without intensity mapping, on the grid's voxels.
    auto inverse = std::make_unique<GlDenseDeformation>(gridImage->descriptorWorld());
    const ImageDescriptor layout = inverse->displacementField().descriptor();
    float* out = static_cast<TypedImage<float>*>(inverse->displacementField().mem())->pointer();
    const Eigen::Matrix4d pixelToWorld = inverse->displacementField().descriptorWorld().pixelToWorldMatrix();

    const int steps = std::max(1, maxIterations.value());
    const double limit = tolerance.value();
    double largest = 0.0;
#pragma omp parallel for schedule(static) reduction(max : largest)
    for (int z = 0; z < layout.slices; ++z)
        for (int y = 0; y < layout.height; ++y)
            for (int x = 0; x < layout.width; ++x)
            {
                const Eigen::Vector3d p = (pixelToWorld * Eigen::Vector4d(x, y, z, 1.0)).head<3>();
                // The residual of an estimate v is the step the iteration would take from it.
                Eigen::Vector3d v = -u.at(p);
                Eigen::Vector3d next = -u.at(p + v);
                double residual = (next - v).norm();
                for (int step = 1; step < steps && !(residual < limit); ++step)
                {
                    v = next;
                    next = -u.at(p + v);
                    residual = (next - v).norm();
                }
                largest = std::max(largest, residual);
                float* vector = out + 3 * ((std::size_t(z) * std::size_t(layout.height) + std::size_t(y)) *
                                               std::size_t(layout.width) +
                                           std::size_t(x));
                for (int c = 0; c < 3; ++c)
                    vector[c] = float(v[c]);
            }
    inverse->displacementField().setDirtyMem();

    m_largestResidual = largest;
    if (!(largest < limit))
        report(Log::Warning, fmt::format("The inversion did not converge everywhere: largest residual {} mm", largest));
    m_inverse = std::move(inverse);
    setStatus(Success);
}

std::unique_ptr<GlDenseDeformation> InvertDeformationAlgorithm::inverseDeformation()
{
    return std::move(m_inverse);
}
}    // namespace Revududu
