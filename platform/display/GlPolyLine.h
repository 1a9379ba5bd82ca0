#pragma once

#include "platform/display/GlPointBasedAnnotation.h"

namespace Revududu
{
/// The host's GL object that joins its points by straight segments, in order.
class GlPolyLine : public GlPointBasedAnnotation
{
public:
    GlPolyLine();
    ~GlPolyLine() override;

    std::string typeName() const override;
};
}    // namespace Revududu
