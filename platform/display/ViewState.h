#pragma once

namespace Revududu::GL
{
/// The state a view draws with (camera, viewport, the slice it cuts), handed to renderers.
/// Opaque: the stand-in draws no pixels, so renderers only record which view state they were
/// given.
class ViewState
{
public:
    ViewState() = default;
    ViewState(const ViewState&) = delete;
    ViewState& operator=(const ViewState&) = delete;
};
}    // namespace Revududu::GL
