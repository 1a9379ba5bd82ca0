#pragma once

#include <optional>
#include <vector>

namespace Revududu
{
class MemImage;

/// The stored values of one channel of a memory image as doubles, one per voxel, x fastest,
/// then y, then z (the intensity mapping is not applied). Empty when the image is of no memory
/// element type or has no such channel.
std::optional<std::vector<double>> channelValues(const MemImage& image, int channel);
/// The same with the intensity mapping applied: the values the stored ones stand for
/// (stored / scale - shift).
std::optional<std::vector<double>> channelRealValues(const MemImage& image, int channel);
}    // namespace Revududu
