#pragma once

#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelInline.h"
#include "imagemath/VoxelValues.h"
#include "platform/image/ImageDescriptor.h"

#include <Eigen/Core>

#include <cstddef>
#include <functional>
#include <memory>

namespace Revududu
{
class SharedImage;
}

namespace Revududu::ImageMath::internal
{
class GlExprInterface;

/// The values of an expression on an image grid, a row of voxels at a time, in double
/// precision: how polymorphic sums and products evaluate their operands voxel by voxel into
/// the target, without temporary images and with one rounding, at the store.
///
/// A row (y, z) holds, for x = 0 … width − 1, the `channels()` values of voxel (x, y, z), one
/// after the other. Each thread evaluates through its own cursor.
class VoxelRows
{
public:
    /// How a sum or product folds an operand's row into the row it builds.
    enum class Combination
    {
        Add,
        Multiply,
    };

    /// One thread's evaluator.
    class Cursor
    {
    public:
        virtual ~Cursor() = default;
        /// Writes row (y, z) into out[x · channels + c].
        virtual void evalRow(int y, int z, double* out) = 0;
        /// Folds row (y, z) into `out`, a row of `outChannels` values per voxel (this cursor's
        /// count, or any when it has one channel, whose value then serves every channel):
        /// out[x · outChannels + c] becomes out[…] + value or out[…] · value, the value read
        /// where it is produced, without a row of its own in between.
        virtual void combineRow(Combination combination, int y, int z, double* out, int outChannels) = 0;
    };

    virtual ~VoxelRows() = default;
    /// Values per voxel.
    virtual int channels() const = 0;
    /// True when the rows read the image they are stored into at other voxels than their own
    /// (through a resampling node), so that all must be evaluated before the first is stored.
    virtual bool readsTargetElsewhere() const = 0;
    virtual std::unique_ptr<Cursor> cursor() const = 0;
};

/// Whether the tree under `root` reads `image` through a resampling node, that is at voxels
/// other than the one evaluated.
bool readsThroughResampling(const GlExprInterface& root, const SharedImage& image);

/// The rows of a typed expression E (the CPU form for one element type) on a grid of its own
/// channel count.
template <class E>
class TypedVoxelRows final : public VoxelRows
{
public:
    TypedVoxelRows(const E& expression, const ImageDescriptor& grid, bool readsTargetElsewhere)
        : m_expression(expression)
        , m_grid(grid)
        , m_readsTargetElsewhere(readsTargetElsewhere)
    {
    }

    int channels() const override { return m_grid.channels; }
    bool readsTargetElsewhere() const override { return m_readsTargetElsewhere; }
    std::unique_ptr<Cursor> cursor() const override { return std::make_unique<TypedCursor>(m_expression, m_grid); }

private:
    class TypedCursor final : public Cursor
    {
    public:
        TypedCursor(const E& expression, const ImageDescriptor& grid)
            : m_expression(expression)
            , m_grid(grid)
        {
        }

        void evalRow(int y, int z, double* out) override { visitRow(Fold::Assign, y, z, out, m_grid.channels); }

        void combineRow(Combination combination, int y, int z, double* out, int outChannels) override
        {
            visitRow(combination == Combination::Add ? Fold::Add : Fold::Multiply, y, z, out, outChannels);
        }

    private:
        // How a voxel's value v meets out's element o: replaces it (a row of its own), or is
        // added to or multiplied into it (an operand folded into a row).
        enum class Fold
        {
            Assign,
            Add,
            Multiply,
        };

        RIVIZED_VOXEL_INLINE static double fold(Fold how, double o, double v)
        {
            return how == Fold::Assign ? v : how == Fold::Add ? o + v : o * v;
        }

        std::size_t firstVoxel(int y, int z) const
        {
            return (std::size_t(z) * std::size_t(m_grid.height) + std::size_t(y)) * std::size_t(m_grid.width);
        }

        // Row (y, z) folded into `out`, a row of `outChannels` values per voxel (the
        // expression's count, or any when it has one channel), by the voxel loop of the counts
        // known at compile time where there is one. The fold is decided at run time: one loop
        // per count serves a row of its own, a sum and a product.
        void visitRow(Fold how, int y, int z, double* out, int outChannels) const
        {
            constexpr int fixed = E::fixedChannels;
            const int channels = m_grid.channels;
            if (channels == 1 && outChannels != 1)
            {
                if constexpr (fixed == 0 || fixed == 1)
                {
                    if (outChannels == 3)
                        return byVoxel<1, 3>(how, y, z, out, outChannels);
                    if (outChannels <= maxVoxelChannels)
                        return byVoxel<1, 0>(how, y, z, out, outChannels);
                }
                return byElement(how, y, z, out, outChannels);
            }
            if constexpr (fixed > 0 && fixed <= maxVoxelChannels)
            {
                if (channels == fixed)
                    return byVoxel<fixed, fixed>(how, y, z, out, outChannels);
            }
            else
            {
                switch (channels)
                {
                    case 1: return byVoxel<1, 1>(how, y, z, out, outChannels);
                    case 3: return byVoxel<3, 3>(how, y, z, out, outChannels);
                    default:
                        if (channels <= maxVoxelChannels)
                            return byVoxel<0, 0>(how, y, z, out, outChannels);
                }
            }
            byElement(how, y, z, out, outChannels);
        }

        // N: the expression's channel count (0: known at run time); M: out's (0: at run time),
        // N's own or more when N is one. `out` is restricted: the row it points to is none of
        // the expression's members, so the compiler may keep what the tree reads (matrices,
        // layouts) out of the loop over the row, which a double stored through any pointer
        // would otherwise forbid.
        template <int N, int M>
        void byVoxel(Fold how, int y, int z, double* __restrict out, int outChannels) const
        {
            const int channels = N > 0 ? N : m_grid.channels;
            const int step = M > 0 ? M : outChannels;
            const bool spread = channels != step;
            Eigen::Vector4i position(0, y, z, 0);
            const std::size_t first = firstVoxel(y, z);
            for (int x = 0; x < m_grid.width; ++x, out += step)
            {
                position[0] = x;
                VoxelFrame frame;
                VoxelBuffer<N> values;
                m_expression.template evalVoxel<N>(first + std::size_t(x), position, channels, values.data(), &frame);
                forEachChannel<M>(step, [&](int c) RIVIZED_VOXEL_INLINE {
                    out[c] = fold(how, out[c], values[std::size_t(spread ? 0 : c)]);
                });
            }
        }

        void byElement(Fold how, int y, int z, double* out, int outChannels) const
        {
            const int channels = m_grid.channels;
            Eigen::Vector4i position(0, y, z, 0);
            std::size_t i = firstVoxel(y, z) * std::size_t(channels);
            for (int x = 0; x < m_grid.width; ++x, out += outChannels)
            {
                position[0] = x;
                for (int c = 0; c < outChannels; ++c)
                {
                    // A one-channel expression's value serves every channel of out.
                    const int own = channels == outChannels ? c : 0;
                    position[3] = own;
                    out[c] = fold(how, out[c], m_expression.eval(i + std::size_t(own), position));
                }
                i += std::size_t(channels);
            }
        }

        const E& m_expression;
        ImageDescriptor m_grid;
    };

    E m_expression;
    ImageDescriptor m_grid;
    bool m_readsTargetElsewhere;
};

/// Folds a row of `width` voxels of `channels` values each into `out` as Cursor::combineRow
/// does: `channels` is out's `outChannels` or one.
void combineRowValues(VoxelRows::Combination combination, const double* row, int channels, double* out,
                      int outChannels, int width);

/// All rows of `rows` evaluated into memory first, then read from there.
std::unique_ptr<VoxelRows> materializedRows(std::unique_ptr<VoxelRows> rows, const ImageDescriptor& grid);

/// The most threads that forEachRowInTeam uses for a grid of `slices` slices.
int rowTeamSize(int slices);
/// Calls visit(member, cursor, y, z) for every row (y, z) of a grid of `height` rows and
/// `slices` slices: by the calling thread alone below parallelSliceThreshold slices, otherwise
/// by a team that splits the slices into contiguous blocks. Team member `member` (below
/// rowTeamSize) evaluates through a cursor of its own, made before the team starts.
void forEachRowInTeam(const VoxelRows& rows, int height, int slices,
                      const std::function<void(int member, VoxelRows::Cursor& cursor, int y, int z)>& visit);
}    // namespace Revududu::ImageMath::internal
