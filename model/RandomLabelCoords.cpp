#include "model/RandomLabelCoords.h"

#include "model/RandomIndices.h"
#include "platform/core/RandomGenerator.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"
#include "platform/image/VisitPixelType.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace Revududu::RivizedPluginUtils
{
namespace
{
// Whether a stored element marks its voxel as part of the label.
template <class T>
bool isLabelled(T stored)
{
    if constexpr (std::is_floating_point_v<T>)
        return stored > T(0.5);
    else if constexpr (std::is_same_v<T, char>)
        return static_cast<signed char>(stored) > 0;
    else if constexpr (std::is_signed_v<T>)
        return stored > 0;
    else
        return stored != 0;
}

// The voxels of an image whose test element marks them, visited in scan order.
template <class T>
class LabelledVoxels
{
public:
    explicit LabelledVoxels(const TypedImage<T>& image)
        : m_elements(image.pointer())
        , m_descriptor(image.descriptor())
        // Channel 1 of a one-channel image would be the next voxel's element, and past the
        // buffer for the last voxel: such an image is tested on its own channel.
        , m_testChannel(image.descriptor().channels >= 2 ? 1 : 0)
    {
    }

    /// Calls visit(x, y, z) for every labelled voxel, in scan order.
    template <class Visit>
    void forEach(Visit&& visit) const
    {
        const std::size_t channels = std::size_t(m_descriptor.channels);
        const T* test = m_elements + m_testChannel;
        for (int z = 0; z < m_descriptor.slices; ++z)
            for (int y = 0; y < m_descriptor.height; ++y)
                for (int x = 0; x < m_descriptor.width; ++x, test += channels)
                    if (isLabelled(*test))
                        visit(x, y, z);
    }

private:
    const T* m_elements;
    ImageDescriptor m_descriptor;
    int m_testChannel;
};

// trunc(wanted) as a count of points to draw, at least 1; huge or undefined products are
// capped rather than converted out of range.
int pointsToDraw(double wanted)
{
    if (!(wanted >= 2.0))
        return 1;
    return wanted >= double(INT_MAX) ? INT_MAX : int(std::trunc(wanted));
}

template <class T>
std::vector<Eigen::Vector3d> sampleLabel(const TypedImage<T>& image, const Eigen::Matrix4d& pixelToWorld,
                                         double fraction)
{
    const ImageDescriptor& d = image.descriptor();
    if (d.numberOfElements() == 0 || d.channels < 1)
        return {};
    const LabelledVoxels<T> voxels(image);

    long long labelled = 0;
    voxels.forEach([&](int, int, int) { ++labelled; });
    const int n = int(std::min<long long>(labelled, INT_MAX));
    const int k = pointsToDraw(d.spacing.prod() * double(n) * fraction);

    Random::Generator generator(11);
    const std::set<int> drawn = getRandomIndices(n, k, generator);

    std::vector<Eigen::Vector3d> points;
    points.reserve(drawn.size());
    auto next = drawn.begin();
    int ordinal = 0;
    voxels.forEach([&](int x, int y, int z) {
        if (next != drawn.end() && *next == ordinal)
        {
            points.push_back((pixelToWorld * Eigen::Vector4d(x, y, z, 1.0)).head<3>());
            ++next;
        }
        ++ordinal;
    });
    return points;
}

template <class T>
std::vector<Eigen::Vector3d> sampleIfTyped(const MemImage& mem, const Eigen::Matrix4d& pixelToWorld, double fraction)
{
    const auto* typed = dynamic_cast<const TypedImage<T>*>(&mem);
    return typed ? sampleLabel(*typed, pixelToWorld, fraction) : std::vector<Eigen::Vector3d>{};
}
}    // namespace

std::vector<Eigen::Vector3d> getRandomLabelCoords(const SharedImage& image, int, int, int, double fraction)
{
    const MemImage* mem = image.mem();
    if (!mem)
        return {};
    const Eigen::Matrix4d pixelToWorld = image.descriptorWorld().pixelToWorldMatrix();
    return visitPixelType(mem->pixelType(), [&]<class T>() { return sampleIfTyped<T>(*mem, pixelToWorld, fraction); });
}
}    // namespace Revududu::RivizedPluginUtils
