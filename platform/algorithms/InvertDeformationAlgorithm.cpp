#include "platform/algorithms/InvertDeformationAlgorithm.h"

#include "platform/algorithms/ChannelValues.h"
#include "platform/algorithms/TrilinearStencil.h"
#include "platform/core/Log.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Revududu
{
namespace
{
constexpr const char* invertDeformationLogCategory = "InvertDeformationAlgorithm";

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

    // Voxel size along each axis in mm.
    Eigen::Vector3d spacing() const { return m_worldToPixel.topLeftCorner<3, 3>().inverse().colwise().norm(); }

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

// The inverse displacement v at x: the root of F(v) = v + u(x + v), by Newton's method on the
// Jacobian I + ∇u (∇u by central differences a quarter voxel wide), each step halved until the
// residual |F(v)| drops. Unlike the plain iteration v ← −u(x + v), which stalls or diverges where
// the field stretches space by a factor beyond 2 (|∇u| ≥ 1), this converges wherever the field
// does not fold. Starts from v = −u(x); stops below `limit` or after `steps` steps.
struct InverseAtPoint
{
    Eigen::Vector3d displacement;
    double residual;
};

InverseAtPoint invertAt(const SampledField& u, const Eigen::Vector3d& x, const Eigen::Vector3d& quarterVoxel,
                        int steps, double limit)
{
    Eigen::Vector3d v = -u.at(x);
    Eigen::Vector3d f = v + u.at(x + v);
    double residual = f.norm();
    for (int step = 1; step < steps && !(residual < limit); ++step)
    {
        Eigen::Matrix3d jacobian = Eigen::Matrix3d::Identity();
        for (int a = 0; a < 3; ++a)
        {
            const Eigen::Vector3d h = Eigen::Vector3d::Unit(a) * quarterVoxel[a];
            jacobian.col(a) += (u.at(x + v + h) - u.at(x + v - h)) / (2.0 * quarterVoxel[a]);
        }
        const Eigen::PartialPivLU<Eigen::Matrix3d> lu(jacobian);
        Eigen::Vector3d delta = lu.solve(-f);
        // Where the field folds the Jacobian may be singular: fall back to the plain step.
        if (!delta.allFinite() || !(std::abs(jacobian.determinant()) > 1e-12))
            delta = -f;
        double scale = 1.0;
        Eigen::Vector3d next = v + delta;
        Eigen::Vector3d nextF = next + u.at(x + next);
        for (int halving = 0; halving < 10 && !(nextF.norm() < residual); ++halving)
        {
            scale *= 0.5;
            next = v + scale * delta;
            nextF = next + u.at(x + next);
        }
        if (!(nextF.norm() < residual))
            break;
        v = next;
        f = nextF;
        residual = f.norm();
    }
    return {v, residual};
}

// The voxels whose inverse did not converge: how many, and the box of their centres (world mm).
struct Unconverged
{
    std::size_t count = 0;
    Eigen::Vector3d low = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d high = -Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());

    void add(const Eigen::Vector3d& p)
    {
        ++count;
        low = low.cwiseMin(p);
        high = high.cwiseMax(p);
    }
    void add(const Unconverged& other)
    {
        count += other.count;
        low = low.cwiseMin(other.low);
        high = high.cwiseMax(other.high);
    }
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
        Log::error(invertDeformationLogCategory, "The input carries no dense displacement field with three channels to invert");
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
    const Eigen::Vector3d quarterVoxel = 0.25 * u.spacing();
    double largest = 0.0;
    Unconverged unconverged;
#pragma omp parallel
    {
        Unconverged mine;
#pragma omp for schedule(static) reduction(max : largest)
        for (int z = 0; z < layout.slices; ++z)
            for (int y = 0; y < layout.height; ++y)
                for (int x = 0; x < layout.width; ++x)
                {
                    const Eigen::Vector3d p = (pixelToWorld * Eigen::Vector4d(x, y, z, 1.0)).head<3>();
                    const InverseAtPoint solved = invertAt(u, p, quarterVoxel, steps, limit);
                    largest = std::max(largest, solved.residual);
                    if (!(solved.residual < limit))
                        mine.add(p);
                    float* vector = out + 3 * ((std::size_t(z) * std::size_t(layout.height) + std::size_t(y)) *
                                                   std::size_t(layout.width) +
                                               std::size_t(x));
                    for (int c = 0; c < 3; ++c)
                        vector[c] = float(solved.displacement[c]);
                }
#pragma omp critical(invertDeformationUnconverged)
        unconverged.add(mine);
    }
    inverse->displacementField().setDirtyMem();

    m_largestResidual = largest;
    if (unconverged.count > 0)
        Log::warning(invertDeformationLogCategory,
                     fmt::format("The inversion did not converge everywhere: largest residual {} mm; {} of {} voxels did "
                                 "not converge, their centres between ({}, {}, {}) and ({}, {}, {}) mm",
                                 largest, unconverged.count,
                                 std::size_t(layout.width) * std::size_t(layout.height) * std::size_t(layout.slices),
                                 unconverged.low.x(), unconverged.low.y(), unconverged.low.z(), unconverged.high.x(),
                                 unconverged.high.y(), unconverged.high.z()));
    m_inverse = std::move(inverse);
    setStatus(Success);
}

std::unique_ptr<GlDenseDeformation> InvertDeformationAlgorithm::inverseDeformation()
{
    return std::move(m_inverse);
}
}    // namespace Revududu
