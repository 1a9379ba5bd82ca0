#pragma once

#include "platform/imagemath/ArrayGlHost.h"

namespace Revududu::ImageMath::internal
{
/// GPU face of the image leaf A: the host's text operations plus what the engine adds, no
/// children and the sampling settings, which it keeps in the leaf's settings.
template <class A>
class ArrayGl : public ArrayGlHost
{
public:
    std::vector<GlExprInterface*> children() override { return {}; }
    std::vector<const GlExprInterface*> children() const override { return {}; }

    bool setMagFilter(MagFilter filter) override { return replace(leaf().settings().magFilter, filter); }
    bool setWrap(Wrap wrap) override { return replace(leaf().settings().wrap, wrap); }

protected:
    const void* imageIdentity() const override { return static_cast<const A&>(*this).image(); }

private:
    A& leaf() { return static_cast<A&>(*this); }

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
