/*
 * Takes the new layer list by value, moves it into place and counts the replacement.
 */
#include "platform/display/GlSlice.h"

namespace Revududu
{
GlSlice::GlSlice() = default;

GlSlice::~GlSlice() = default;

void GlSlice::setData(std::vector<Layer> layers)
{
    m_layers = std::move(layers);
    ++m_setDataCount;
}
}    // namespace Revududu
