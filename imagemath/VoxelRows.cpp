/*
 * Finds out whether an expression reads an image through a resampling node, folds rows of voxel
 * values into an output row, and shares the rows of a grid among OpenMP threads. materializedRows
 * combines these parts: it runs forEachRowInTeam once to fill a single buffer and returns rows
 * that copy or fold from that buffer through combineRowValues. Cursors of stored rows refer back
 * to their rows object, which must therefore outlive them.
 */
#include "imagemath/VoxelRows.h"

#include "imagemath/Array.h"
#include "imagemath/AssignLoop.h"
#include "platform/imagemath/ResampleBase.h"

#include <omp.h>

#include <vector>

namespace Revududu::ImageMath::internal
{
namespace
{
// The image a shared-image leaf reads, or null for any other node.
const void* leafImage(const GlExprInterface& node)
{
    // Each instantiation of Array is a distinct class, so const and non-const images, with and
    // without the second argument, need a cast each.
    if (const auto* leaf = dynamic_cast<const Array<SharedImage>*>(&node))
        return leaf->image();
    if (const auto* leaf = dynamic_cast<const Array<const SharedImage>*>(&node))
        return leaf->image();
    if (const auto* leaf = dynamic_cast<const Array<SharedImage, unsigned char>*>(&node))
        return leaf->image();
    if (const auto* leaf = dynamic_cast<const Array<const SharedImage, unsigned char>*>(&node))
        return leaf->image();
    return nullptr;
}

bool readsImage(const GlExprInterface& node, const SharedImage& image)
{
    // Images are compared by address, so an equal copy counts as another image. The null of a
    // non-leaf node never matches, since a reference has a non-null address.
    if (leafImage(node) == &image)
        return true;
    for (const GlExprInterface* child : node.children())
        if (child && readsImage(*child, image))
            return true;
    return false;
}

// Rows kept in memory, read back by every cursor.
class StoredRows final : public VoxelRows
{
public:
    // `values` must hold width · channels · height · slices elements, x fastest after the
    // channels, then y, then z; `grid.channels` is the count of the stored values.
    StoredRows(std::vector<double> values, const ImageDescriptor& grid)
        : m_values(std::move(values))
        , m_grid(grid)
    {
    }

    int channels() const override { return m_grid.channels; }
    // The values lie in a buffer of their own, so storing into the target cannot change rows still
    // to be read.
    bool readsTargetElsewhere() const override { return false; }
    std::unique_ptr<Cursor> cursor() const override { return std::make_unique<StoredCursor>(*this); }

private:
    class StoredCursor final : public Cursor
    {
    public:
        explicit StoredCursor(const StoredRows& rows)
            : m_rows(rows)
        {
        }
        void evalRow(int y, int z, double* out) override
        {
            const double* row = m_rows.row(y, z);
            std::copy(row, row + m_rows.rowLength(), out);
        }

        void combineRow(Combination combination, int y, int z, double* out, int outChannels) override
        {
            combineRowValues(combination, m_rows.row(y, z), m_rows.m_grid.channels, out, outChannels,
                             m_rows.m_grid.width);
        }

    private:
        const StoredRows& m_rows;
    };

    const double* row(int y, int z) const
    {
        // With width 4, 3 channels and height 5, row (2, 1) starts at (1 · 5 + 2) · 12 = 84. The
        // factors are widened before they are multiplied, so a large grid does not overflow int.
        return m_values.data() + (std::size_t(z) * std::size_t(m_grid.height) + std::size_t(y)) * rowLength();
    }

    std::size_t rowLength() const { return std::size_t(m_grid.width) * std::size_t(m_grid.channels); }

    std::vector<double> m_values;
    ImageDescriptor m_grid;
};

// L and R: the channel counts of `row` and `out` (0: known at run time only).
template <int L, int R, class Op>
void combineAs(const double* row, int channels, double* out, int outChannels, int width, Op op)
{
    const int own = L > 0 ? L : channels;
    const int step = R > 0 ? R : outChannels;
    // A step of 0 makes a one-channel row serve every channel of `out`: each out[c] meets row[0].
    // With more channels, `own` must equal `step`, or the inner loop would read values of the
    // wrong voxel.
    const int ownStep = own == 1 ? 0 : 1;
    for (int x = 0; x < width; ++x, row += own, out += step)
        for (int c = 0; c < step; ++c)
            out[c] = op(out[c], row[c * ownStep]);
}

// Vectors (three channels) and one-channel weights, the common cases, with their counts known
// at compile time.
template <class Op>
void combineWith(const double* row, int channels, double* out, int outChannels, int width, Op op)
{
    if (channels == 3 && outChannels == 3)
        return combineAs<3, 3>(row, channels, out, outChannels, width, op);
    if (channels == 1 && outChannels == 3)
        return combineAs<1, 3>(row, channels, out, outChannels, width, op);
    if (channels == 1 && outChannels == 1)
        return combineAs<1, 1>(row, channels, out, outChannels, width, op);
    // Other pairs, such as 4 with 4 or 1 with 4, take the loop with run-time counts.
    combineAs<0, 0>(row, channels, out, outChannels, width, op);
}
}    // namespace

void combineRowValues(VoxelRows::Combination combination, const double* row, int channels, double* out,
                      int outChannels, int width)
{
    if (combination == VoxelRows::Combination::Add)
        combineWith(row, channels, out, outChannels, width, [](double a, double b) { return a + b; });
    else
        combineWith(row, channels, out, outChannels, width, [](double a, double b) { return a * b; });
}

bool readsThroughResampling(const GlExprInterface& root, const SharedImage& image)
{
    // Below a resampling node every leaf counts, however deep. Above one, a leaf is read at its
    // own voxel and does not: for A + resample(B) the answer is true for B and false for A.
    if (dynamic_cast<const ResampleBase*>(&root.exprInterface()))
        return readsImage(root, image);
    for (const GlExprInterface* child : root.children())
        if (child && readsThroughResampling(*child, image))
            return true;
    return false;
}

std::unique_ptr<VoxelRows> materializedRows(std::unique_ptr<VoxelRows> rows, const ImageDescriptor& grid)
{
    ImageDescriptor layout = grid;
    // The expression's own count replaces the target's: one-channel rows are stored with one value
    // per voxel and spread only when they are folded.
    layout.channels = rows->channels();
    const std::size_t rowLength = std::size_t(layout.width) * std::size_t(layout.channels);
    std::vector<double> values(rowLength * std::size_t(layout.height) * std::size_t(layout.slices));
    // Every row writes a separate stretch of `values`, which is sized beforehand and never grows
    // here, so the threads need no lock.
    forEachRowInTeam(*rows, layout.height, layout.slices, [&](int, VoxelRows::Cursor& cursor, int y, int z) {
        cursor.evalRow(y, z, values.data() + (std::size_t(z) * std::size_t(layout.height) + std::size_t(y)) * rowLength);
    });
    return std::make_unique<StoredRows>(std::move(values), layout);
}

int rowTeamSize(int slices)
{
    return slices >= parallelSliceThreshold ? omp_get_max_threads() : 1;
}

void forEachRowInTeam(const VoxelRows& rows, int height, int slices,
                      const std::function<void(int member, VoxelRows::Cursor& cursor, int y, int z)>& visit)
{
    // The calling thread makes all cursors before the parallel region, so rows.cursor() is never
    // called concurrently.
    std::vector<std::unique_ptr<VoxelRows::Cursor>> cursors(std::size_t(rowTeamSize(slices)));
    for (auto& cursor : cursors)
        cursor = rows.cursor();
#pragma omp parallel num_threads(int(cursors.size())) if (cursors.size() > 1)
    {
        const int member = omp_get_thread_num();
        VoxelRows::Cursor& cursor = *cursors[std::size_t(member)];
        // The split uses the size of the actual team, which OpenMP may make smaller than
        // requested: if 8 threads are asked for and 4 run, members 0 to 3 share all slices and the
        // other cursors stay idle.
        const SliceBlock block = sliceBlock(slices, member, omp_get_num_threads());
        // Members call `visit` at the same time, so it may write only to data of its row or its
        // member, and no exception may leave the parallel region.
        for (int z = block.begin; z < block.end; ++z)
            for (int y = 0; y < height; ++y)
                visit(member, cursor, y, z);
    }
}
}    // namespace Revududu::ImageMath::internal
