#include "imagemath/PolyBinaryExpr.h"

#include "imagemath/Array.h"
#include "imagemath/AssignLoop.h"
#include "imagemath/VoxelRows.h"
#include "platform/image/StoreAs.h"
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
const ExprInterface* layoutOf(const ExprBase& expression)
{
    return dynamic_cast<const ExprInterface*>(&expression);
}

// Two operands' rows combined channel by channel, a one-channel operand repeated.
class CombinedRows final : public VoxelRows
{
public:
    CombinedRows(PolyBinaryExpr::Operation operation, std::unique_ptr<VoxelRows> left,
                 std::unique_ptr<VoxelRows> right, int width)
        : m_operation(operation)
        , m_left(std::move(left))
        , m_right(std::move(right))
        , m_width(width)
    {
    }

    int channels() const override { return std::max(m_left->channels(), m_right->channels()); }
    bool readsTargetElsewhere() const override
    {
        return m_left->readsTargetElsewhere() || m_right->readsTargetElsewhere();
    }
    std::unique_ptr<Cursor> cursor() const override { return std::make_unique<CombinedCursor>(*this); }

private:
    class CombinedCursor final : public Cursor
    {
    public:
        explicit CombinedCursor(const CombinedRows& rows)
            : m_rows(rows)
            , m_left(rows.m_left->cursor())
            , m_right(rows.m_right->cursor())
            , m_leftRow(rows.m_left->channels() == rows.channels()
                            ? 0
                            : std::size_t(rows.m_width) * std::size_t(rows.m_left->channels()))
            , m_rightRow(std::size_t(rows.m_width) * std::size_t(rows.m_right->channels()))
        {
        }

        void evalRow(int y, int z, double* out) override
        {
            // A left operand of the row's own channel count is evaluated into the row itself,
            // and combined there: one pass over memory less.
            const bool leftInPlace = m_rows.m_left->channels() == m_rows.channels();
            m_left->evalRow(y, z, leftInPlace ? out : m_leftRow.data());
            m_right->evalRow(y, z, m_rightRow.data());
            if (m_rows.m_operation == PolyBinaryExpr::Operation::Add)
                combine(out, [](double a, double b) { return a + b; });
            else
                combine(out, [](double a, double b) { return a * b; });
        }

    private:
        // Vectors (three channels) against vectors or one-channel weights, the common cases,
        // with their counts known at compile time.
        template <class Op>
        void combine(double* out, Op op) const
        {
            const int left = m_rows.m_left->channels();
            const int right = m_rows.m_right->channels();
            if (left == 3 && right == 3)
                return combineAs<3, 3>(out, op);
            if (left == 3 && right == 1)
                return combineAs<3, 1>(out, op);
            if (left == 1 && right == 3)
                return combineAs<1, 3>(out, op);
            if (left == 1 && right == 1)
                return combineAs<1, 1>(out, op);
            combineAs<0, 0>(out, op);
        }

        // L and R are the operands' channel counts, or 0 for counts known at run time only.
        template <int L, int R, class Op>
        void combineAs(double* out, Op op) const
        {
            const int leftChannels = L > 0 ? L : m_rows.m_left->channels();
            const int rightChannels = R > 0 ? R : m_rows.m_right->channels();
            const int channels = std::max(leftChannels, rightChannels);
            const int leftStep = leftChannels == 1 ? 0 : 1;
            const int rightStep = rightChannels == 1 ? 0 : 1;
            const double* a = leftChannels == channels ? out : m_leftRow.data();
            const double* b = m_rightRow.data();
            for (int x = 0; x < m_rows.m_width; ++x, a += leftChannels, b += rightChannels)
                for (int c = 0; c < channels; ++c)
                    *out++ = op(a[c * leftStep], b[c * rightStep]);
        }

        const CombinedRows& m_rows;
        std::unique_ptr<Cursor> m_left;
        std::unique_ptr<Cursor> m_right;
        std::vector<double> m_leftRow;
        std::vector<double> m_rightRow;
    };

    PolyBinaryExpr::Operation m_operation;
    std::unique_ptr<VoxelRows> m_left;
    std::unique_ptr<VoxelRows> m_right;
    int m_width;
};

template <class T>
void storeRow(const double* values, T* out, std::size_t count, double shift, double scale)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = storeAs<T>((values[i] + shift) * scale);
}

// Stores the rows into the image, each value once through the image's mapping (unless raw),
// by a team of threads over blocks of slices.
template <class T>
void storeRows(const VoxelRows& rows, TypedImage<T>& image, bool raw)
{
    const ImageDescriptor& d = image.descriptor();
    const int rowChannels = rows.channels();
    std::vector<std::vector<double>> buffers(std::size_t(rowTeamSize(d.slices)),
                                             std::vector<double>(std::size_t(d.width) * std::size_t(rowChannels)));
    T* elements = image.pointer();
    const double shift = raw ? 0.0 : d.shift;
    const double scale = raw ? 1.0 : d.scale;
    forEachRowInTeam(rows, d.height, d.slices, [&](int member, VoxelRows::Cursor& cursor, int y, int z) {
        double* row = buffers[std::size_t(member)].data();
        cursor.evalRow(y, z, row);
        T* out = elements +
                 (std::size_t(z) * std::size_t(d.height) + std::size_t(y)) * std::size_t(d.width) * std::size_t(d.channels);
        if (rowChannels == d.channels)
            storeRow(row, out, std::size_t(d.width) * std::size_t(d.channels), shift, scale);
        else
            for (int x = 0; x < d.width; ++x)
                storeRow(row + std::size_t(x) * std::size_t(rowChannels), out + std::size_t(x) * std::size_t(d.channels),
                         std::size_t(d.channels), shift, scale);
    });
}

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

std::unique_ptr<ExprBase> PolyBinaryExpr::clone() const
{
    return std::make_unique<PolyBinaryExpr>(*this);
}

std::unique_ptr<ExprBase> PolyBinaryExpr::substituteVariableWithImg(const SharedImage&) const
{
    return nullptr;
}

std::unique_ptr<ExprBase> PolyBinaryExpr::substituteVariableWithImg(const SharedImageSet&) const
{
    return clone();
}

std::unique_ptr<ExprBase> PolyBinaryExpr::convertToSharedImgExpr(std::size_t i) const
{
    return std::make_unique<PolyBinaryExpr>(m_operation, m_left->convertToSharedImgExpr(i),
                                            m_right->convertToSharedImgExpr(i));
}

int PolyBinaryExpr::exprType() const
{
    return std::max(m_left->exprType(), m_right->exprType());
}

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
    if (!image || !image->mem() || !layoutOf(*m_left) || !layoutOf(*m_right))
        return;
    MemImage& mem = *image->mem();
    const ImageDescriptor& grid = mem.descriptor();
    if (grid.numberOfElements() == 0)
        return;
    std::unique_ptr<VoxelRows> combined = rows(grid, *image);
    if (!combined || combined->channels() < grid.channels)
    {
        logRefusedAssignment();
        return;
    }
    if (combined->readsTargetElsewhere())
        combined = materializedRows(std::move(combined), grid);
    const bool stored = visitPixelType(grid.pixelType, [&]<class T>() {
        auto* typed = dynamic_cast<TypedImage<T>*>(&mem);
        if (!typed)
            return false;
        storeRows(*combined, *typed, target.settings().raw);
        return true;
    });
    if (stored)
        image->setDirtyMem();
}

void PolyBinaryExpr::evalImpl(Array<SharedImageSet, void, false>& target) const
{
    if (exprType() != 0)
        return;
    SharedImageSet& set = *target.image();
    const Selection selection = set.selection();
    for (int i = 0; i < set.size(); ++i)
    {
        if (!selection.isSelected(i, Selection::AllIfNone))
            continue;
        Array<SharedImage> frame(set.get(i), target.settings());
        convertToSharedImgExpr(std::size_t(i))->evalImpl(frame);
    }
}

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

DeviceStrategy PolyBinaryExpr::deviceStrategy() const
{
    const ExprInterface* left = layoutOf(*m_left);
    const ExprInterface* right = layoutOf(*m_right);
    if (!left || !right)
        return DeviceStrategy::CpuOnly;
    return std::min(left->deviceStrategy(), right->deviceStrategy());
}
}    // namespace Revududu::ImageMath::internal
