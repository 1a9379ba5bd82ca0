#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
class HostRun;

/// What the host shows of an algorithm that ran: its controller, made through the factories,
/// works on a display whose 2-D view has the size of the first opened image set's frames and
/// shows that set; after the controller's init() each frame is rendered in turn and written as
/// a PNG (through Qt's QImage): to `path` for a single frame, else to `path` with "-<frame>"
/// before the extension. The controller is destroyed before the algorithm and the data.
///
/// Returns the files written, or the reason nothing could be rendered. Needs a QApplication.
std::optional<std::string> renderAlgorithm(HostRun& run, const std::string& path, std::vector<std::string>& written);
}    // namespace Revududu
