/*
 * Adds or multiplies two operand expressions, the operation being chosen at run time, and stores
 * the result from the CPU in the target's element type. For a single image, evalImpl asks both
 * operands for row sources, joins them in a CombinedRows and lets a team of threads pull rows of
 * doubles through cursors of their own. Nested nodes work alike, as a node's rows can be an
 * operand of another's. An image set is evaluated frame by frame through the single-image path. A
 * refused combination travels up as a null row source, before anything is written.
 */
#include "imagemath/PolyBinaryExpr.h"

#include "imagemath/Array.h"
#include "imagemath/AssignLoop.h"
#include "imagemath/VoxelRows.h"
#include "platform/image/TypedImage.h"
#include "platform/image/VisitPixelType.h"
#include "platform/imagemath/CombineImageDescriptors.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace Revududu::ImageMath::internal
{
namespace
{
// Null when the operand does not implement ExprInterface; every caller has to handle that case.
const ExprInterface* layoutOf(const ExprBase& expression)
{
    return dynamic_cast<const ExprInterface*>(&expression);
}

VoxelRows::Combination combinationOf(PolyBinaryExpr::Operation operation)
{
    return operation == PolyBinaryExpr::Operation::Add ? VoxelRows::Combination::Add
                                                       : VoxelRows::Combination::Multiply;
}

// Two operands' rows combined channel by channel, a one-channel operand repeated.
class CombinedRows final : public VoxelRows
{
public:
    CombinedRows(PolyBinaryExpr::Operation operation, std::unique_ptr<VoxelRows> left,
                 std::unique_ptr<VoxelRows> right, int width)
        : m_combination(combinationOf(operation))
        , m_left(std::move(left))
        , m_right(std::move(right))
        , m_width(width)
    {
    }

    // The operands' counts are equal or one of them is 1, as rows() checks before building this,
    // so the larger is the result's: 1 and 3 give 3.
    int channels() const override { return std::max(m_left->channels(), m_right->channels()); }
    bool readsTargetElsewhere() const override
    {
        return m_left->readsTargetElsewhere() || m_right->readsTargetElsewhere();
    }
    std::unique_ptr<Cursor> cursor() const override { return std::make_unique<CombinedCursor>(*this); }

private:
    // The evaluation state of one reader: the operands' cursors and scratch rows. It refers to the
    // CombinedRows that made it, which must outlive it. The scratch rows are overwritten by each
    // call, so a cursor cannot be shared between threads.
    class CombinedCursor final : public Cursor
    {
    public:
        explicit CombinedCursor(const CombinedRows& rows)
            : m_rows(rows)
            , m_channels(rows.channels())
            , m_left(rows.m_left->cursor())
            , m_right(rows.m_right->cursor())
            , m_spreadLeft(rows.m_left->channels() != m_channels)
            , m_leftRow(m_spreadLeft ? std::size_t(rows.m_width) : 0)
        {
        }

        // The left operand is evaluated into the row itself (a one-channel one repeated over
        // its channels), and the right one folded into it where it is read: no row of either
        // in between, no pass over memory of their own.
        void evalRow(int y, int z, double* out) override
        {
            if (!m_spreadLeft)
                m_left->evalRow(y, z, out);
            else
            {
                // A one-channel row cannot go straight into `out`, whose voxels lie m_channels
                // apart. With two voxels and three channels, 5 7 is spread to 5 5 5 7 7 7.
                m_left->evalRow(y, z, m_leftRow.data());
                for (int x = 0; x < m_rows.m_width; ++x)
                    std::fill_n(out + std::size_t(x) * std::size_t(m_channels), m_channels, m_leftRow[std::size_t(x)]);
            }
            // Comes last, as it folds the right operand into the left values already in `out`.
            m_right->combineRow(m_rows.m_combination, y, z, out, m_channels);
        }

        // Reached when this node is the right operand of another. Its own result has to be
        // complete before it is folded in: for 2 * (3 + 4), folding 3 and then 4 into the 2 would
        // give 2 * 3 + 4 = 10 instead of 14.
        void combineRow(Combination combination, int y, int z, double* out, int outChannels) override
        {
            // Allocated on first use, so a cursor read only through evalRow never holds this row.
            if (m_row.empty())
                m_row.resize(std::size_t(m_rows.m_width) * std::size_t(m_channels));
            evalRow(y, z, m_row.data());
            combineRowValues(combination, m_row.data(), m_channels, out, outChannels, m_rows.m_width);
        }

    private:
        const CombinedRows& m_rows;
        // Members are initialised in declaration order: m_spreadLeft needs m_channels, and the
        // size of m_leftRow needs m_spreadLeft. Keep them in this order.
        int m_channels;
        std::unique_ptr<Cursor> m_left;
        std::unique_ptr<Cursor> m_right;
        bool m_spreadLeft;
        std::vector<double> m_leftRow;
        std::vector<double> m_row;
    };

    Combination m_combination;
    std::unique_ptr<VoxelRows> m_left;
    std::unique_ptr<VoxelRows> m_right;
    int m_width;
};

// Stores the rows into the target, each value once by the assignment loop's store, by a team
// of threads over blocks of slices: a row of the target's channels in one run, one of more
// channels voxel by voxel, each voxel's first ones. Raw is the target's `raw`, decided once for
// all rows.
template <bool Raw, class T>
void storeRowsAs(const VoxelRows& rows, const AssignTarget<T>& target)
{
    const std::size_t rowChannels = std::size_t(rows.channels());
    const std::size_t channels = std::size_t(target.channels);
    const std::size_t width = std::size_t(target.width);
    // One row buffer for each team member, allocated before the loop starts and picked by the
    // member index, so that threads never write into each other's row.
    std::vector<std::vector<double>> buffers(std::size_t(rowTeamSize(target.slices)),
                                             std::vector<double>(width * rowChannels));
    forEachRowInTeam(rows, target.height, target.slices, [&](int member, VoxelRows::Cursor& cursor, int y, int z) {
        double* row = buffers[std::size_t(member)].data();
        cursor.evalRow(y, z, row);
        // Rows are stored slice by slice: with height 4, width 10 and 3 channels, row 1 of slice 2
        // starts at element (2 * 4 + 1) * 30 = 270.
        T* out = target.elements + (std::size_t(z) * std::size_t(target.height) + std::size_t(y)) * width * channels;
        if (rowChannels == channels)
            return storeValues<Raw>(row, out, width * channels, target);
        // Here a row has more channels than the target, evalImpl having refused fewer. With 4
        // against 3, voxel 2 is read from value 8 and written at element 6; the fourth channel is
        // dropped.
        for (std::size_t x = 0; x < width; ++x)
            storeValues<Raw>(row + x * rowChannels, out + x * channels, channels, target);
    });
}

template <class T>
void storeRows(const VoxelRows& rows, TypedImage<T>& image, bool raw)
{
    const ImageDescriptor& d = image.descriptor();
    const AssignTarget<T> target = assignTarget(d, image.pointer(), raw, VoxelRegion::whole(d.dimensions()));
    if (target.raw)
        storeRowsAs<true>(rows, target);
    else
        storeRowsAs<false>(rows, target);
}

// Counts of 1 and 3 go together, 2 and 3 do not.
bool compatibleChannels(int left, int right)
{
    return left == right || left == 1 || right == 1;
}
}    // namespace

PolyBinaryExpr::PolyBinaryExpr(Operation operation, std::shared_ptr<const ExprBase> left,
                               std::shared_ptr<const ExprBase> right)
    : m_operation(operation)
    , m_left(std::move(left))
    , m_right(std::move(right))
{
}

// Copies the node only; the copy shares the operands, which are held as pointers to const.
std::unique_ptr<ExprBase> PolyBinaryExpr::clone() const
{
    return std::make_unique<PolyBinaryExpr>(*this);
}

// Gives null rather than a copy, unlike the overload for image sets, so a caller must check the
// result.
std::unique_ptr<ExprBase> PolyBinaryExpr::substituteVariableWithImg(const SharedImage&) const
{
    return nullptr;
}

std::unique_ptr<ExprBase> PolyBinaryExpr::substituteVariableWithImg(const SharedImageSet&) const
{
    return clone();
}

// Both operands are converted for the same index i, so frame i of one is combined with frame i of
// the other.
std::unique_ptr<ExprBase> PolyBinaryExpr::convertToSharedImgExpr(std::size_t i) const
{
    return std::make_unique<PolyBinaryExpr>(m_operation, m_left->convertToSharedImgExpr(i),
                                            m_right->convertToSharedImgExpr(i));
}

int PolyBinaryExpr::exprType() const
{
    return std::max(m_left->exprType(), m_right->exprType());
}

// Null when either operand has no rows for this grid or their channel counts do not combine. An
// enclosing node passes the null on, so one failing operand refuses the whole tree.
std::unique_ptr<VoxelRows> PolyBinaryExpr::rows(const ImageDescriptor& grid, const SharedImage& target) const
{
    std::unique_ptr<VoxelRows> left = m_left->rows(grid, target);
    if (!left)
        return nullptr;
    std::unique_ptr<VoxelRows> right = m_right->rows(grid, target);
    if (!right || !compatibleChannels(left->channels(), right->channels()))
        return nullptr;
    return std::make_unique<CombinedRows>(m_operation, std::move(left), std::move(right), grid.width);
}

void PolyBinaryExpr::evalImpl(Array<SharedImage, void, false>& target) const
{
    SharedImage* image = target.image();
    // These cases, like a grid without elements below, return silently; only a refused combination
    // is logged.
    if (!image || !image->mem() || !layoutOf(*m_left) || !layoutOf(*m_right))
        return;
    MemImage& mem = *image->mem();
    const ImageDescriptor& grid = mem.descriptor();
    if (grid.numberOfElements() == 0)
        return;
    std::unique_ptr<VoxelRows> combined = rows(grid, *image);
    // Surplus channels are allowed and dropped by the store, but too few would leave target
    // channels without a value.
    if (!combined || combined->channels() < grid.channels)
    {
        logRefusedAssignment();
        return;
    }
    // Storing overwrites the target while other rows are still being evaluated. Rows that read it
    // at other positions would meet new values, so they are replaced before the first store.
    if (combined->readsTargetElsewhere())
        combined = materializedRows(std::move(combined), grid);
    const bool stored = visitPixelType(grid.pixelType, [&]<class T>() {
        auto* typed = dynamic_cast<TypedImage<T>*>(&mem);
        if (!typed)
            return false;
        storeRows(*combined, *typed, target.settings().raw);
        return true;
    });
    // Marked only after a store, so a refused or failed assignment leaves the image's state as it
    // was.
    if (stored)
        image->setDirtyMem();
}

void PolyBinaryExpr::evalImpl(Array<SharedImageSet, void, false>& target) const
{
    if (exprType() != 0)
        return;
    SharedImageSet& set = *target.image();
    // A copy, so the frames chosen stay the same throughout the loop.
    const Selection selection = set.selection();
    for (int i = 0; i < set.size(); ++i)
    {
        if (!selection.isSelected(i, Selection::AllIfNone))
            continue;
        // Each frame is assigned under the set's own settings, its raw flag included.
        Array<SharedImage> frame(set.get(i), target.settings());
        convertToSharedImgExpr(std::size_t(i))->evalImpl(frame);
    }
}

// An empty descriptor when either operand has no layout to combine.
ImageDescriptor PolyBinaryExpr::imgDesc() const
{
    const ExprInterface* left = layoutOf(*m_left);
    const ExprInterface* right = layoutOf(*m_right);
    if (!left || !right)
        return {};
    return combineImageDescriptors({left->imgDesc(), right->imgDesc()}, false, std::nullopt);
}

int PolyBinaryExpr::numImgs() const
{
    const ExprInterface* left = layoutOf(*m_left);
    const ExprInterface* right = layoutOf(*m_right);
    return std::max(left ? left->numImgs() : 0, right ? right->numImgs() : 0);
}

// The smaller value wins, so neither operand is given a strategy above its own; one without a
// layout forces CpuOnly.
DeviceStrategy PolyBinaryExpr::deviceStrategy() const
{
    const ExprInterface* left = layoutOf(*m_left);
    const ExprInterface* right = layoutOf(*m_right);
    if (!left || !right)
        return DeviceStrategy::CpuOnly;
    return std::min(left->deviceStrategy(), right->deviceStrategy());
}
}    // namespace Revududu::ImageMath::internal
