#pragma once

#include "bench/SmokeRun.h"
#include "platform/image/SharedImage.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>

#include <cmath>
#include <memory>

// The scene of the displacement field's weight and moments benchmarks: a 256³ float field of
// three channels (16³ in the brief run), turned and lying 300 mm from the origin; a 128³ float
// crop weight (8³) of twice the spacing, turned otherwise, around the field's centre; and the
// weight on the field's grid.
namespace Revududu::Bench
{
struct FieldMomentsScene
{
    std::unique_ptr<SharedImage> field;
    std::unique_ptr<SharedImage> crop;
    std::unique_ptr<SharedImage> weight;
};

inline const FieldMomentsScene& fieldMomentsScene()
{
    static const FieldMomentsScene scene = [] {
        const int edge = smokeRun() ? 16 : 256;
        FieldMomentsScene s;
        ImageDescriptor f(PixelType::Float, Eigen::Vector3i::Constant(edge), 3);
        f.spacing = Eigen::Vector3d(0.8, 0.9, 1.0);
        const Eigen::Affine3d fieldToWorld =
            Eigen::Translation3d(180, -240, 0) * Eigen::AngleAxisd(M_PI / 6, Eigen::Vector3d(1, 1, 0.5).normalized());
        s.field = std::make_unique<SharedImage>(ImageDescriptorWorld(f, fieldToWorld.matrix()));
        float* u = static_cast<TypedImage<float>*>(s.field->mem())->pointer();
        for (std::size_t i = 0; i < f.numberOfElements(); ++i)
            u[i] = float(std::sin(double(i % 997) * 0.01) * 3.0);

        ImageDescriptor c(PixelType::Float, Eigen::Vector3i::Constant(edge / 2), 1);
        c.spacing = 2.0 * f.spacing;
        const Eigen::Affine3d cropToWorld = fieldToWorld * Eigen::Translation3d(2, -3, 1) *
                                            Eigen::AngleAxisd(0.2, Eigen::Vector3d(2, -1, 3).normalized());
        s.crop = std::make_unique<SharedImage>(ImageDescriptorWorld(c, cropToWorld.matrix()));
        float* w = static_cast<TypedImage<float>*>(s.crop->mem())->pointer();
        for (std::size_t i = 0; i < c.numberOfElements(); ++i)
            w[i] = float(std::exp(-double(i % 1009) / 300.0));

        ImageDescriptor g(PixelType::Float, f.dimensions(), 1);
        g.spacing = f.spacing;
        s.weight = std::make_unique<SharedImage>(ImageDescriptorWorld(g, fieldToWorld.matrix()));
        float* v = static_cast<TypedImage<float>*>(s.weight->mem())->pointer();
        for (std::size_t i = 0; i < g.numberOfElements(); ++i)
            v[i] = float(std::exp(-double(i % 1013) / 250.0));
        return s;
    }();
    return scene;
}
}    // namespace Revududu::Bench
