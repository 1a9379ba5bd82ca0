#pragma once

#include "platform/display/GlView.h"

namespace Revududu
{
/// A 3-D view of the scene: GL objects drawn in space. Images are not shown here. Kind 3.
class GlVolumeView : public GlView
{
public:
    GlVolumeView();
    ~GlVolumeView() override;

    int kind() const override;
};
}    // namespace Revududu
