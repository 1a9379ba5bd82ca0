#pragma once

#include "imagemath/ExprBaseTpl.h"
#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelLanes.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"
#include "platform/imagemath/ResampleBase.h"
#include "platform/imagemath/ResampleGl.h"

#include <Eigen/Core>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Revududu::ImageMath::internal
{
/// What the CPU reads where a target voxel's nearest source voxel lies outside the source grid.
enum class OutsideSource
{
    /// The nearest edge voxel, whatever the operand's wrap mode.
    NearestEdge,
    /// The operand's border colour (channel c of it, 0 beyond the fourth channel), as the GPU
    /// reads a clamp-to-border operand there: for weights that must vanish outside their grid.
    BorderColor,
};

/// Presents an image leaf E, which lives on a source world grid, on a target world grid: the
/// one node whose grid differs from its operand's. Flag is false in every form the system
/// uses.
///
/// On the CPU the value at target voxel (x, y, z) and channel c is the operand's channel c at
/// the source voxel nearest to the voxel's position (halves away from zero), whatever the
/// operand's filter, which only the GPU honours. Where that voxel lies outside the source grid
/// the node reads, by default, the nearest edge voxel whatever the operand's wrap mode (a
/// source of one voxel then gives that voxel everywhere); a node built with
/// OutsideSource::BorderColor reads the operand's border colour there instead, as the GPU does
/// under clamp-to-border. The CPU applies no deformation: a node built with deformations only
/// carries them for the GPU.
///
/// Grids are given per image (the first serves the CPU); the matrix from target voxel indices
/// to source voxel indices is computed once per image when the node is built. The node holds a
/// copy of the operand leaf, shares the deformations and refers to their images. Copies in one
/// tree (a field sampled by several parents) sample a voxel once in the typed loop (see
/// SharedVoxel).
template <class E, bool Flag = false>
class ResampleTpl : public ExprBaseTpl<ResampleTpl<E, Flag>>, public ResampleBase, public ResampleGl
{
public:
    static constexpr bool readsVoxel = true;
    static constexpr bool fixedElementType = E::fixedElementType;
    static constexpr int fixedChannels = 0;

    /// One source and one target grid (and optionally a deformation with its image) for every
    /// image of the operand.
    ResampleTpl(const E& operand, const ImageDescriptorWorld& source, const ImageDescriptorWorld& target,
                const std::optional<DeformationBinding>& deformation = std::nullopt,
                OutsideSource outside = OutsideSource::NearestEdge)
        : ResampleTpl(operand, replicate(operand, source), replicate(operand, target),
                      deformation ? replicate(operand, deformation->first) : std::vector<std::shared_ptr<Deformation>>{},
                      deformation ? replicate(operand, deformation->second)
                                  : std::vector<std::reference_wrapper<SharedImage>>{},
                      outside)
    {
    }

    /// From `source`'s world grid onto `target`'s, with `source`'s deformation (an empty
    /// handle when it carries none) bound to `source` as its image: carried for the GPU like
    /// any deformation, so it changes no value on either path.
    ResampleTpl(const E& operand, SharedImage& source, const SharedImage& target,
                OutsideSource outside = OutsideSource::NearestEdge)
        : ResampleTpl(operand, source.descriptorWorld(), target.descriptorWorld(),
                      DeformationBinding(source.deformation(), source), outside)
    {
    }

    /// Grids per image; `deformations` and `images` are empty or parallel.
    ResampleTpl(const E& operand, std::vector<ImageDescriptorWorld> sources, std::vector<ImageDescriptorWorld> targets,
                std::vector<std::shared_ptr<Deformation>> deformations,
                std::vector<std::reference_wrapper<SharedImage>> images,
                OutsideSource outside = OutsideSource::NearestEdge)
        : m_operand(operand)
        , m_targets(std::move(targets))
        , m_sources(std::move(sources))
        , m_deformations(std::move(deformations))
        , m_images(std::move(images))
        , m_outside(outside)
        , m_border(borderOf(operand))
    {
        const std::size_t n = std::min(m_targets.size(), m_sources.size());
        m_matrices.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            m_matrices.push_back(m_sources[i].worldToPixelMatrix() * m_targets[i].pixelToWorldMatrix());
            m_targets[i].pixelType = m_sources[i].pixelType;
            m_targets[i].channels = m_sources[i].channels;
        }
        if (n > 0)
        {
            m_sampling = m_matrices[0].topRows<3>();
            m_sourceSize = m_sources[0].dimensions();
            m_lastIndex = (m_sourceSize.array() - 1).template cast<double>();
            m_sourceChannels = std::size_t(m_sources[0].channels);
        }
        init();
    }

    /// Rebuilds matrices, the operand's strategy and the GPU face from the copied grids.
    ResampleTpl(const ResampleTpl& other)
        : ResampleTpl(other.m_operand, other.m_sources, other.m_targets, other.m_deformations, other.m_images,
                      other.m_outside)
    {
        m_shared = other.m_shared;
    }

    /// The first target grid, with the operand's pixel type and channel count.
    ImageDescriptor imgDesc() const override
    {
        return m_targets.empty() ? ImageDescriptor() : static_cast<const ImageDescriptor&>(m_targets.front());
    }
    int numImgs() const override { return 1; }
    DeviceStrategy deviceStrategy() const override { return m_operand.deviceStrategy(); }
    GlExprInterface& operand() override { return m_operand; }
    const GlExprInterface& operand() const override { return m_operand; }
    const std::vector<ImageDescriptorWorld>& operandDesc() const override { return m_sources; }
    const std::vector<ImageDescriptorWorld>& resultDesc() const override { return m_targets; }
    const std::vector<std::shared_ptr<Deformation>>& deformations() const override { return m_deformations; }
    const std::vector<std::reference_wrapper<SharedImage>>& sharedImagesForDeformation() const override
    {
        return m_images;
    }

    const E& sampled() const { return m_operand; }
    /// Target voxel index to source voxel index, per image.
    const std::vector<Eigen::Matrix4d>& samplingMatrices() const { return m_matrices; }
    OutsideSource outsideSource() const { return m_outside; }

    double eval(std::size_t, const Eigen::Vector4i& position) const
    {
        std::size_t voxel;
        if (!sourceVoxel(position, voxel))
            return border(position[3]);
        return m_operand.eval(voxel * m_sourceChannels + std::size_t(position[3]), position);
    }
    template <int N>
    RIVIZED_VOXEL_INLINE void evalVoxel(std::size_t, const Eigen::Vector4i& position, int channels, double* out,
                                        VoxelFrame* frame = nullptr) const
    {
        m_shared.template evalVoxel<N, SharedVoxelKind::Resampled>(channels, out, frame, [&](double* values) RIVIZED_VOXEL_INLINE {
            std::size_t voxel;
            if (!sourceVoxel(position, voxel))
            {
                forEachChannel<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE { values[c] = border(c); });
                return;
            }
            const std::size_t first = voxel * m_sourceChannels;
            forEachChannel<N>(channels, [&](int c) RIVIZED_VOXEL_INLINE {
                values[c] = m_operand.eval(first + std::size_t(c), position);
            });
        });
    }

    /// Lanes of copies of one node sample the voxel once for all of them.
    template <int N, std::size_t K>
    RIVIZED_VOXEL_INLINE static void evalLanes(const Lanes<ResampleTpl, K>& lanes, std::size_t voxel,
                                               const Eigen::Vector4i& position, int channels, double* out, int stride,
                                               VoxelFrame* frame)
    {
        const bool same = lanesAgree(lanes, [](const ResampleTpl& r) { return r.m_shared.identity(); });
        evalCopiedLanes<N, K>(lanes, same, voxel, position, channels, out, stride, frame);
    }

    /// Readable when the node has its grids, the first source grid is the operand image's and
    /// has voxels, and the target asks for no more channels than the source has.
    bool readableFor(const ImageDescriptor& grid) const
    {
        if (m_sources.empty() || m_sources.size() != m_targets.size())
            return false;
        const ImageDescriptor& source = m_sources.front();
        return source.numberOfElements() > 0 && grid.channels <= source.channels && m_operand.readableFor(source);
    }

    /// The CPU form: the operand over its image's memory copy of element type U, the same
    /// grids and deformations. Each deformation is asked for the point (0, 0, 0) first, so that
    /// it is ready before the loop's threads start; the answer is not used.
    template <class U>
    auto convertToMemImgExpr() const
    {
        for (const std::shared_ptr<Deformation>& deformation : m_deformations)
            if (deformation)
                (void)deformation->transformPoint(Eigen::Vector3d::Zero());
        auto typed = m_operand.template convertToMemImgExpr<U>();
        ResampleTpl<decltype(typed), Flag> converted(typed, m_sources, m_targets, m_deformations, m_images,
                                                     m_outside);
        converted.m_shared = m_shared;
        return converted;
    }

    /// The node of frame i: the grids of entry i of each list (its last entry beyond it), and
    /// the deformation of frame i when there is one deformation or more than i.
    auto convertToSharedImgExpr(std::size_t i) const
    {
        std::optional<DeformationBinding> deformation;
        const std::size_t n = m_deformations.size();
        if (!m_images.empty() && (n == 1 || i < n))
            deformation =
                DeformationBinding(m_deformations[std::min(i, n - 1)], m_images[std::min(i, m_images.size() - 1)]);
        auto frame = m_operand.convertToSharedImgExpr(i);
        ResampleTpl<decltype(frame), Flag> converted(frame, clampedEntry(m_sources, i), clampedEntry(m_targets, i),
                                                     deformation, m_outside);
        converted.m_shared = m_shared;
        return converted;
    }

private:
    template <class, bool>
    friend class ResampleTpl;

    template <class V>
    static std::vector<V> replicate(const E& operand, const V& value)
    {
        return std::vector<V>(std::size_t(std::max(operand.numImgs(), 1)), value);
    }

    static ImageDescriptorWorld clampedEntry(const std::vector<ImageDescriptorWorld>& list, std::size_t i)
    {
        return list.empty() ? ImageDescriptorWorld() : list[std::min(i, list.size() - 1)];
    }

    static Eigen::Vector4d borderOf(const E& operand)
    {
        if constexpr (requires { operand.settings().borderColor; })
            return operand.settings().borderColor.template cast<double>();
        else
            return Eigen::Vector4d::Zero();
    }

    RIVIZED_VOXEL_INLINE double border(int channel) const { return channel < 4 ? m_border[channel] : 0.0; }

    // Whether u, rounded halves away from zero, is an index of an axis whose last index is
    // `last` (NaN is not); then the index, as nearestIndex gives it.
    RIVIZED_VOXEL_INLINE static bool indexInside(double u, double last, std::int64_t& index)
    {
        if (!(u > -0.5 && u < last + 0.5))
            return false;
        index = nearestIndex(u, last);
        return true;
    }

    // The nearest source index along an axis whose last index is `last`, halves away from
    // zero, clamped to the grid (NaN gives 0): std::round(u) clamped, without the library call.
    // u is clamped to [0, last] before it is rounded, which gives the same index (round(u) ≤ 0
    // for u ≤ 0, −0.5 rounding to −1; last for u ≥ last) and compiles to minimum and maximum
    // instructions: no branch whose outcome changes where a row crosses the grid's edge.
    RIVIZED_VOXEL_INLINE static std::int64_t nearestIndex(double u, double last)
    {
        const double above = u > 0.0 ? u : 0.0;    // NaN gives 0
        const double clamped = above < last ? above : last;
        // 0 ≤ clamped ≤ last: the fraction clamped − ⌊clamped⌋ is exact.
        const auto whole = static_cast<std::int64_t>(clamped);
        return whole + (clamped - double(whole) >= 0.5 ? 1 : 0);
    }

    // The source voxel the target voxel reads; false where it reads the border colour.
    RIVIZED_VOXEL_INLINE bool sourceVoxel(const Eigen::Vector4i& position, std::size_t& voxel) const
    {
        const Eigen::Matrix<double, 3, 4>& m = m_sampling;
        const double x = position[0], y = position[1], z = position[2];
        const double u = m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3);
        const double v = m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3);
        const double w = m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3);
        std::int64_t i, j, k;
        if (m_outside == OutsideSource::BorderColor)
        {
            if (!indexInside(u, m_lastIndex[0], i) || !indexInside(v, m_lastIndex[1], j) ||
                !indexInside(w, m_lastIndex[2], k))
                return false;
        }
        else
        {
            i = nearestIndex(u, m_lastIndex[0]);
            j = nearestIndex(v, m_lastIndex[1]);
            k = nearestIndex(w, m_lastIndex[2]);
        }
        voxel = std::size_t((k * m_sourceSize[1] + j) * m_sourceSize[0] + i);
        return true;
    }

    E m_operand;
    std::vector<ImageDescriptorWorld> m_targets;
    std::vector<ImageDescriptorWorld> m_sources;
    std::vector<std::shared_ptr<Deformation>> m_deformations;
    std::vector<std::reference_wrapper<SharedImage>> m_images;
    OutsideSource m_outside;
    Eigen::Vector4d m_border;
    std::vector<Eigen::Matrix4d> m_matrices;
    // The first image's sampling, as every voxel reads it, in members of fixed size.
    Eigen::Matrix<double, 3, 4> m_sampling = Eigen::Matrix<double, 3, 4>::Zero();
    Eigen::Vector3i m_sourceSize = Eigen::Vector3i::Zero();
    Eigen::Vector3d m_lastIndex = Eigen::Vector3d::Zero();
    std::size_t m_sourceChannels = 0;
    SharedVoxel m_shared;
};
}    // namespace Revududu::ImageMath::internal
