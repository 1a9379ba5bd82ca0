/*
 * Merges several volumes into one on a single grid. compute() gathers the current image of each
 * set, spans a grid over all of them on the first image's lattice, and passes the images one by
 * one to an Accumulator, which keeps a running value per channel and a count per voxel. Inputs
 * that sit on the lattice are copied voxel by voxel, others are interpolated. When all inputs are
 * in, the results are divided by the count or taken as they are, mapped back to stored values and
 * written to the output, which takeOutput() hands over.
 */
#include "platform/algorithms/GlVolumeCompounding.h"

#include "platform/algorithms/ChannelValues.h"
#include "platform/algorithms/SampledVolume.h"
#include "platform/algorithms/TypedImageVisit.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Revududu
{
namespace
{
// In voxels. It absorbs the rounding of chained matrix products, so that an input meant to lie on
// the lattice is still recognised and the union does not grow by a layer of voxels.
constexpr double latticeTolerance = 1e-6;

/// The union lattice in the first image's pixel coordinates: first and last voxel index.
std::pair<Eigen::Vector3i, Eigen::Vector3i> unionLattice(const std::vector<const SharedImage*>& images)
{
    const Eigen::Matrix4d worldToFirst = images.front()->descriptorWorld().worldToPixelMatrix();
    Eigen::Vector3d lo = Eigen::Vector3d::Constant(std::numeric_limits<double>::max());
    Eigen::Vector3d hi = -lo;
    for (const SharedImage* image : images)
    {
        const ImageDescriptorWorld d = image->descriptorWorld();
        const Eigen::Matrix4d toFirst = worldToFirst * d.pixelToWorldMatrix();
        const Eigen::Vector3d last = (d.dimensions().array() - 1).cast<double>();
        // The bits of the corner number choose the near or far end per axis, so corner 5 is (last
        // x, 0, last z). All eight are needed because a rotated input can have its extreme at any
        // of them.
        for (int corner = 0; corner < 8; ++corner)
        {
            const Eigen::Vector3d pixel((corner & 1) ? last.x() : 0.0, (corner & 2) ? last.y() : 0.0, (corner & 4) ? last.z() : 0.0);
            const Eigen::Vector3d p = (toFirst * pixel.homogeneous()).head<3>();
            lo = lo.cwiseMin(p);
            hi = hi.cwiseMax(p);
        }
    }
    // The tolerance pulls both ends inwards before rounding outwards: a low end of -0.0000001
    // gives index 0 rather than -1, while -0.3 still gives -1. Likewise a high end of 9.2 gives
    // 10, so the input's outer voxel centres stay inside the grid.
    const Eigen::Vector3i first = (lo.array() + latticeTolerance).floor().cast<int>();
    const Eigen::Vector3i lastIndex = (hi.array() - latticeTolerance).ceil().cast<int>();
    return {first, lastIndex};
}

/// Adds one input's values to the running result of every voxel it covers.
class Accumulator
{
public:
    // All sums and counts start at zero. The zero is no candidate for the maximum, because
    // include() overwrites it with the first value; otherwise a voxel with only negative inputs
    // would end up as 0.
    Accumulator(const ImageDescriptorWorld& grid, int channels, int mode)
        : m_grid(grid)
        , m_mode(mode)
        , m_voxels(std::size_t(grid.width) * std::size_t(grid.height) * std::size_t(grid.slices))
        , m_values(std::size_t(channels), std::vector<double>(m_voxels, 0.0))
        , m_count(m_voxels, 0)
    {
    }

    // Chooses the path from the matrix that takes grid voxel indices to this input's voxel
    // indices. An identity rotation part means equal orientation and spacing, and a whole-number
    // offset means that the voxel centres coincide. An offset of (3, -2, 0) is copied directly,
    // whereas (3.5, -2, 0) has to be interpolated.
    void add(const SharedImage& image)
    {
        const ImageDescriptorWorld d = image.descriptorWorld();
        const Eigen::Matrix4d gridToInput = d.worldToPixelMatrix() * m_grid.pixelToWorldMatrix();
        const Eigen::Vector3d offset = gridToInput.block<3, 1>(0, 3);
        const bool onLattice = gridToInput.topLeftCorner<3, 3>().isIdentity(latticeTolerance) &&
                               (offset.array() - offset.array().round()).abs().maxCoeff() < latticeTolerance;
        if (onLattice)
            addAligned(*image.mem(), offset.array().round().cast<int>());
        else
            addSampled(image, gridToInput);
    }

    /// The result of one voxel and channel.
    double value(std::size_t voxel, int channel) const
    {
        const double v = m_values[std::size_t(channel)][voxel];
        if (m_count[voxel] == 0)
            return 0.0;
        return m_mode == GlVolumeCompounding::Maximum ? v : v / m_count[voxel];
    }

    std::size_t voxels() const { return m_voxels; }

private:
    // Relies on run() raising the count only after the sample call: a count of 0 marks the first
    // input for every channel of the voxel. Counting earlier would compare the first value with
    // the initial zero.
    void include(std::size_t voxel, int channel, double v)
    {
        double& current = m_values[std::size_t(channel)][voxel];
        const bool first = m_count[voxel] == 0;
        if (m_mode == GlVolumeCompounding::Maximum)
            current = first ? v : std::max(current, v);
        else
            current += v;
    }

    /// The first and last grid voxel index along each axis of the box around an input's
    /// extent: the grid voxels beyond it cannot be covered by the input. Inputs are mostly
    /// small parts of the union (one vertebra of a spine), so this spares testing every grid
    /// voxel against every input.
    std::pair<Eigen::Vector3i, Eigen::Vector3i> coveredRange(const Eigen::Matrix4d& gridToInput,
                                                             const Eigen::Vector3i& inputDims) const
    {
        const Eigen::Vector3i gridLast(m_grid.width - 1, m_grid.height - 1, m_grid.slices - 1);
        // The box is built in the input's own voxel coordinates and its corners are taken to the
        // grid, so for a rotated input the range also holds voxels that run() has to reject one by
        // one.
        const Eigen::Matrix4d inputToGrid = gridToInput.inverse();
        // Wider than the test of each voxel, so that rounding cannot leave out a voxel it takes.
        const double margin = 0.5 + 2.0 * latticeTolerance;
        const Eigen::Vector3d low = Eigen::Vector3d::Constant(-margin);
        const Eigen::Vector3d high = (inputDims.array() - 1).cast<double>() + margin;
        Eigen::Vector3d lo = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
        Eigen::Vector3d hi = -lo;
        for (int corner = 0; corner < 8; ++corner)
        {
            const Eigen::Vector3d p((corner & 1) ? high.x() : low.x(), (corner & 2) ? high.y() : low.y(),
                                    (corner & 4) ? high.z() : low.z());
            const Eigen::Vector3d q = (inputToGrid * p.homogeneous()).head<3>();
            lo = lo.cwiseMin(q);
            hi = hi.cwiseMax(q);
        }
        // A matrix without a usable inverse gives no finite box. The whole grid is then visited
        // and the test of each voxel in run() decides alone.
        if (!lo.allFinite() || !hi.allFinite())
            return {Eigen::Vector3i::Zero(), gridLast};
        const Eigen::Vector3d gridLastReal = gridLast.cast<double>();
        // Clamping before the cast keeps the numbers within int and makes a box outside the grid
        // an empty range. With a last index of 9, a box from 12.3 to 15 gives first 10 and last 9,
        // and a box from -5 to -2 gives first 0 and last -1, so the loops in run() do nothing.
        const Eigen::Vector3i first = lo.array().ceil().max(0.0).min(gridLastReal.array() + 1.0).cast<int>();
        const Eigen::Vector3i last = hi.array().floor().min(gridLastReal.array()).max(-1.0).cast<int>();
        return {first, last};
    }

    /// Samples this input at every grid voxel it covers, then counts it there.
    template <class Sample>
    void run(const Eigen::Matrix4d& gridToInput, const Eigen::Vector3i& inputDims, Sample&& sample)
    {
        const Eigen::Array3d last = (inputDims.array() - 1).cast<double>();
        const auto [from, to] = coveredRange(gridToInput, inputDims);
        for (int z = from.z(); z <= to.z(); ++z)
            for (int y = from.y(); y <= to.y(); ++y)
                for (int x = from.x(); x <= to.x(); ++x)
                {
                    const Eigen::Vector3d p = (gridToInput * Eigen::Vector4d(x, y, z, 1.0)).head<3>();
                    // An input covers half a voxel beyond its outermost voxel centres, that is,
                    // the full extent of its voxels. For a width of 10 the accepted x runs from
                    // -0.5 to 9.5, widened by the tolerance.
                    if ((p.array() < -0.5 - latticeTolerance).any() || (p.array() > last + 0.5 + latticeTolerance).any())
                        continue;
                    const std::size_t voxel =
                        (std::size_t(z) * std::size_t(m_grid.height) + std::size_t(y)) * std::size_t(m_grid.width) + std::size_t(x);
                    sample(voxel, p);
                    ++m_count[voxel];
                }
    }

    void addAligned(const MemImage& mem, const Eigen::Vector3i& offset)
    {
        const Eigen::Vector3i dims = mem.descriptor().dimensions();
        std::vector<std::vector<double>> channels;
        for (int c = 0; c < int(m_values.size()); ++c)
            channels.push_back(*channelRealValues(mem, c));
        // The grid differs from this input by whole voxels only, so the exact integer shift
        // replaces the computed matrix and its rounding errors do not reach the index lookup.
        Eigen::Matrix4d shift = Eigen::Matrix4d::Identity();
        shift.block<3, 1>(0, 3) = offset.cast<double>();
        run(shift, dims, [&](std::size_t voxel, const Eigen::Vector3d& p) {
            const Eigen::Vector3i i = p.array().round().cast<int>().cwiseMax(0).cwiseMin(dims.array() - 1);
            const std::size_t source = (std::size_t(i.z()) * std::size_t(dims.y()) + std::size_t(i.y())) * std::size_t(dims.x()) + std::size_t(i.x());
            for (int c = 0; c < int(channels.size()); ++c)
                include(voxel, c, channels[std::size_t(c)][source]);
        });
    }

    void addSampled(const SharedImage& image, const Eigen::Matrix4d& gridToInput)
    {
        const std::optional<SampledVolume> volume = SampledVolume::fromImage(image);
        if (!volume)
            return;
        run(gridToInput, volume->dimensions(), [&](std::size_t voxel, const Eigen::Vector3d& p) {
            // A position that is not a number passes the range test of run() but has no stencil.
            SampledVolume::Stencil stencil;
            if (!volume->stencilAtVoxel(p, stencil))
                return;
            for (int c = 0; c < volume->channels(); ++c)
                include(voxel, c, double(volume->sample(stencil, c)));
        });
    }

    ImageDescriptorWorld m_grid;
    int m_mode;
    std::size_t m_voxels;
    std::vector<std::vector<double>> m_values;
    // Number of inputs counted at each voxel, shared by all channels. It is the divisor of the
    // mean and tells an uncovered voxel from one whose value is 0.
    std::vector<int> m_count;
};

// Turns a real value into the stored number of the output's pixel type. With shift 5 and scale 2,
// a real value of 10 is stored as 30. Integer types are rounded and clamped before the cast, since
// converting a double outside the target's range is undefined; 300 becomes 255 in an unsigned
// 8-bit image.
template <class T>
T storedValue(double real, const ImageDescriptor& d)
{
    const double stored = (real + d.shift) * d.scale;
    if constexpr (std::is_integral_v<T>)
        return T(std::clamp(std::round(stored), double(std::numeric_limits<T>::lowest()), double(std::numeric_limits<T>::max())));
    else
        return T(stored);
}
}    // namespace

GlVolumeCompounding::GlVolumeCompounding(std::vector<SharedImageSet*> images)
    : m_images(std::move(images))
{
}

GlVolumeCompounding::~GlVolumeCompounding() = default;

void GlVolumeCompounding::compute()
{
    // The old output is dropped and the status set to Error first, so each early return below
    // leaves no stale result behind.
    m_output.reset();
    setStatus(Error);
    std::vector<const SharedImage*> images;
    for (const SharedImageSet* set : m_images)
    {
        const SharedImage* image = set ? set->get() : nullptr;
        if (!image || !image->mem() || image->mem()->descriptor().numberOfElements() == 0)
            return;
        images.push_back(image);
    }
    if (images.empty())
        return;
    const ImageDescriptor firstDescriptor = images.front()->mem()->descriptor();
    for (const SharedImage* image : images)
        if (image->mem()->descriptor().channels != firstDescriptor.channels)
            return;

    const auto [lo, hi] = unionLattice(images);
    ImageDescriptorWorld grid = images.front()->descriptorWorld();
    const Eigen::Vector3i dims = hi - lo + Eigen::Vector3i::Ones();
    grid.setDimensions(dims, firstDescriptor.channels);
    Eigen::Matrix4d shift = Eigen::Matrix4d::Identity();
    // The pose refers to the centre of the grid, so it must move by the distance between the old
    // and new centres. For a first image of 10 voxels and a union from -2 to 9, the new size is 12
    // and the shift is -2 + 0.5 * 2 = -1 voxel, times the spacing. The shift is multiplied from
    // the right because it is expressed along the image's own axes.
    shift.block<3, 1>(0, 3) =
        firstDescriptor.spacing.cwiseProduct(lo.cast<double>() + 0.5 * (dims - firstDescriptor.dimensions()).cast<double>());
    grid.matrixToWorld = grid.matrixToWorld * shift;

    Accumulator accumulator(grid, firstDescriptor.channels, m_mode == Maximum ? Maximum : Mean);
    for (const SharedImage* image : images)
        accumulator.add(*image);

    auto output = std::make_shared<SharedImage>(grid);
    visitTypedImage(*output->mem(), [&](auto& typed) {
        using T = std::remove_pointer_t<decltype(typed.pointer())>;
        T* elements = typed.pointer();
        const std::size_t channels = std::size_t(grid.channels);
        // Channels are interleaved in the output but kept as separate arrays in the accumulator,
        // both with x running fastest.
        for (std::size_t v = 0; v < accumulator.voxels(); ++v)
            for (std::size_t c = 0; c < channels; ++c)
                elements[v * channels + c] = storedValue<T>(accumulator.value(v, int(c)), grid);
    });
    m_output = m_images.front()->clone(SharedImageSet::CloneWithoutImages);
    m_output->add(std::move(output));
    setStatus(Success);
}

OwningDataList GlVolumeCompounding::takeOutput()
{
    // Moving leaves m_output empty, so the caller becomes the owner and another compute() is
    // needed for a new output.
    return OwningDataList::of(std::move(m_output));
}
}    // namespace Revududu
