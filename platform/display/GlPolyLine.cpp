/*
 * Supplies only the type name; points and bounds come from GlPointBasedAnnotation.
 */
#include "platform/display/GlPolyLine.h"

namespace Revududu
{
GlPolyLine::GlPolyLine() = default;

GlPolyLine::~GlPolyLine() = default;

std::string GlPolyLine::typeName() const
{
    return "GlPolyLine";
}
}    // namespace Revududu
