/*
 * Gives the expression tests a leaf with predictable values that records how it is used.
 * Evaluation and naming are const and may run on copies made by the conversions, so the tallies
 * lie in one heap block that a leaf and its copies point to. A test can therefore hand a copy to a
 * tree and read the tallies from the leaf it kept. The optional GLSL text decides both the device
 * strategy and the text offered to a shader.
 */
#pragma once

#include "imagemath/ExprBaseTpl.h"
#include "imagemath/SharedVoxel.h"
#include "imagemath/VoxelValues.h"
#include "platform/imagemath/ExprInterface.h"
#include "platform/imagemath/GlExprInterface.h"
#include "platform/imagemath/TagAndAssignNamesHelper.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

namespace Revududu::TestImages
{
/// A typed leaf of a given layout whose element i is i, and which counts how often it is
/// evaluated (voxels through evalVoxel, elements through eval) and named. Copies share the
/// counts. The CPU alone evaluates it, unless it is given a GLSL text of its value: the GPU
/// may then take it (device strategy PreferGpu) and computes that text instead.
class CountingLeaf : public ImageMath::ExprBaseTpl<CountingLeaf>,
                     public ImageMath::ExprInterface,
                     public ImageMath::internal::GlExprInterface
{
public:
    static constexpr bool readsVoxel = true;
    static constexpr bool fixedElementType = true;
    static constexpr int fixedChannels = 0;

    // Atomic because evaluation may run on several threads at once, where plain increments could
    // be lost.
    struct Counts
    {
        std::atomic<long> voxels{0};
        std::atomic<long> elements{0};
        std::atomic<long> namings{0};
    };

    explicit CountingLeaf(const ImageDescriptor& layout)
        : m_layout(layout)
        , m_counts(std::make_shared<Counts>())
    {
    }

    CountingLeaf(const ImageDescriptor& layout, std::string glslValue)
        : CountingLeaf(layout)
    {
        // A delegating constructor cannot initialise members as well, so the text is assigned in
        // the body.
        m_glslValue = std::move(glslValue);
    }

    const Counts& counts() const { return *m_counts; }

    ImageDescriptor imgDesc() const override { return m_layout; }
    int numImgs() const override { return 1; }
    ImageMath::DeviceStrategy deviceStrategy() const override
    {
        return m_glslValue.empty() ? ImageMath::DeviceStrategy::CpuOnly : ImageMath::DeviceStrategy::PreferGpu;
    }

    double eval(std::size_t i, const Eigen::Vector4i&) const
    {
        ++m_counts->elements;
        return double(i);
    }
    // Must agree with eval: element c of a voxel is voxel · channels + c, so voxel 2 of 3 channels
    // gives 6, 7, 8. One call counts as one voxel however many channels it fills, and leaves the
    // element count alone.
    template <int N>
    void evalVoxel(std::size_t voxel, const Eigen::Vector4i&, int channels, double* out,
                   ImageMath::internal::VoxelFrame* = nullptr) const
    {
        ++m_counts->voxels;
        for (int c = 0; c < channels; ++c)
            out[c] = double(voxel * std::size_t(channels) + std::size_t(c));
    }
    // Only the grid and the channel count must match; pixel type and intensity mapping may differ.
    bool readableFor(const ImageDescriptor& grid) const
    {
        return grid.width == m_layout.width && grid.height == m_layout.height && grid.slices == m_layout.slices &&
               grid.channels == m_layout.channels;
    }
    template <class U>
    CountingLeaf convertToMemImgExpr() const
    {
        return *this;
    }
    CountingLeaf convertToSharedImgExpr(std::size_t) const { return *this; }

    std::string evalString(bool root) const override
    {
        if (root)
            ImageMath::internal::tagAndAssignNamesHelper(*this, "");
        return m_glslValue.empty() ? "counting" : m_glslValue;
    }
    // Enters nothing into the maps, since the leaf declares no uniforms or variables; only the
    // call is counted.
    void tagAndAssignNames(ImageMath::internal::TaggingMap&, ImageMath::internal::CounterMap&,
                           const std::string&) const override
    {
        ++m_counts->namings;
    }
    void getUniformDefinitionList(std::string&, const std::vector<int>&, const std::string&) const override {}
    void getVariableDefinitionList(std::string&, const std::vector<int>&, const std::string&) const override {}
    bool setArguments(GL::Program&, const std::vector<int>&, const std::string&) const override { return false; }
    std::vector<GlExprInterface*> children() override { return {}; }
    std::vector<const GlExprInterface*> children() const override { return {}; }

private:
    ImageDescriptor m_layout;
    std::shared_ptr<Counts> m_counts;
    std::string m_glslValue;
};
}    // namespace Revududu::TestImages
