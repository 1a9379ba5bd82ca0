#pragma once

#include "platform/image/SharedImage.h"
#include "platform/imagemath/ArrayGlHost.h"

#include <type_traits>

namespace Revududu::ImageMath::internal
{
/// The image type of leaf L (SharedImage, SharedImage const, a typed image, an image set).
template <class L>
using ImageOf = std::remove_pointer_t<decltype(std::declval<const L&>().image())>;

/// GPU face of the image leaf A: the host's text operations plus what the engine adds, no
/// children and the sampling settings, which it keeps in the leaf's settings, and what the
/// host's evaluator reads of the leaf (its shared image, raw flag and sampling).
template <class A>
class ArrayGl : public ArrayGlHost
{
public:
    std::vector<GlExprInterface*> children() override { return {}; }
    std::vector<const GlExprInterface*> children() const override { return {}; }

    bool setMagFilter(MagFilter filter) override { return replace(leaf().settings().magFilter, filter); }
    bool setWrap(Wrap wrap) override { return replace(leaf().settings().wrap, wrap); }

    const SharedImage* sharedImage() const override
    {
        if constexpr (std::is_same_v<std::remove_const_t<ImageOf<A>>, SharedImage>)
            return constLeaf().image();
        else
            return nullptr;
    }
    bool rawValues() const override { return constLeaf().settings().raw; }
    SamplingSettings sampling() const override
    {
        const auto& s = constLeaf().settings();
        return {s.magFilter, s.wrap, s.borderColor};
    }

protected:
    SharedImage* targetImage() override
    {
        if constexpr (std::is_same_v<ImageOf<A>, SharedImage>)
            return leaf().image();
        else
            return nullptr;
    }
    const void* imageIdentity() const override { return constLeaf().image(); }

private:
    A& leaf() { return static_cast<A&>(*this); }
    const A& constLeaf() const { return static_cast<const A&>(*this); }

    template <class V>
    static bool replace(V& stored, V value)
    {
        if (stored == value)
            return false;
        stored = value;
        return true;
    }
};
}    // namespace Revududu::ImageMath::internal
