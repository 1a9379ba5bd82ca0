/*
 * Holds one projection matrix per frame and converts the list to and from properties.
 * configuration() writes the count and the numbered frames that configure() reads back, so both
 * must agree on the names and on row-by-row order.
 */
#include "platform/image/XRayProjection.h"

#include "platform/data/DataComponentFactory.h"

#include <fmt/format.h>

#include <cmath>

namespace Revududu
{
namespace
{
// The host knows its own components from the start, so that image sets read from files get
// their geometry back.
const bool registered = [] {
    DataComponentFactory::get().registerComponent("XRayProjection", [] { return std::make_unique<XRayProjection>(); });
    return true;
}();
}    // namespace

XRayProjection::XRayProjection(std::vector<Matrix34> matrices)
    : m_matrices(std::move(matrices))
{
}

std::optional<XRayProjection::Matrix34> XRayProjection::matrix(int frame) const
{
    if (frame < 0 || frame >= int(m_matrices.size()))
        return std::nullopt;
    return m_matrices[std::size_t(frame)];
}

void XRayProjection::configure(const Properties* properties)
{
    int frames = 0;
    if (!properties || !properties->param("frames", frames) || frames < 0)
        return;
    // Frames are gathered in a local list and moved into the component only after the last one has
    // passed, so an early return keeps the old matrices. A count of 0 passes and empties the
    // component.
    std::vector<Matrix34> matrices;
    for (int i = 0; i < frames; ++i)
    {
        std::vector<double> numbers;
        if (!properties->param(fmt::format("frame{}", i), numbers) || numbers.size() != 12)
            return;
        Matrix34 m;
        for (int k = 0; k < 12; ++k)
        {
            if (!std::isfinite(numbers[std::size_t(k)]))
                return;
            // Twelve numbers fill three rows of four: k = 6 goes to row 1, column 2.
            m(k / 4, k % 4) = numbers[std::size_t(k)];
        }
        matrices.push_back(m);
    }
    m_matrices = std::move(matrices);
}

void XRayProjection::configuration(Properties* properties) const
{
    if (!properties)
        return;
    properties->setParam("frames", int(m_matrices.size()));
    for (std::size_t i = 0; i < m_matrices.size(); ++i)
    {
        std::vector<double> numbers;
        for (int k = 0; k < 12; ++k)
            numbers.push_back(m_matrices[i](k / 4, k % 4));
        properties->setParam(fmt::format("frame{}", i), numbers);
    }
}

bool XRayProjection::operator==(const XRayProjection& other) const
{
    if (m_matrices.size() != other.m_matrices.size())
        return false;
    // The comparison is exact, coefficient by coefficient; a matrix holding a NaN differs even
    // from its own copy.
    for (std::size_t i = 0; i < m_matrices.size(); ++i)
        if (m_matrices[i] != other.m_matrices[i])
            return false;
    return true;
}
}    // namespace Revududu
