/*
 * Identifies arrows by type name and adds no drawing here.
 */
#include "platform/display/GlArrow.h"

namespace Revududu
{
GlArrow::GlArrow() = default;

GlArrow::~GlArrow() = default;

std::string GlArrow::typeName() const
{
    return "GlArrow";
}
}    // namespace Revududu
