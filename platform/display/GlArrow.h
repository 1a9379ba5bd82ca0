#pragma once

#include "platform/display/GlPointBasedAnnotation.h"

namespace Revududu
{
/// The host's GL object that draws an arrow from its first point to its second, with a head
/// at the second.
class GlArrow : public GlPointBasedAnnotation
{
public:
    GlArrow();
    ~GlArrow() override;

    std::string typeName() const override;
};
}    // namespace Revududu
