#pragma once

#include "platform/data/Mesh.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace Revududu::Bench
{
/// The grid and the wave of a benchmark sheet, in mm.
struct SheetShape
{
    double spacing;
    double amplitude;
    double phase;
    double height;
};

/// A wavy sheet of width × height vertices, two triangles per cell: vertex (i, j) lies at
/// (spacing · i, spacing · j, height + amplitude · sin(0.2 i + phase) · cos(0.15 j)).
inline std::unique_ptr<Mesh> wavySheet(int width, int height, const SheetShape& shape)
{
    auto mesh = std::make_unique<Mesh>();
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            mesh->addVertex({shape.spacing * i, shape.spacing * j,
                             shape.height + shape.amplitude * std::sin(0.2 * i + shape.phase) * std::cos(0.15 * j)});
    for (int j = 0; j + 1 < height; ++j)
        for (int i = 0; i + 1 < width; ++i)
        {
            const std::uint32_t a = std::uint32_t(j * width + i);
            const std::uint32_t w = std::uint32_t(width);
            mesh->addFace({a, a + 1, a + w});
            mesh->addFace({a + 1, a + w + 1, a + w});
        }
    return mesh;
}
}    // namespace Revududu::Bench
