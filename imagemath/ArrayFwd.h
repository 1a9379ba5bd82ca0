#pragma once

namespace Revududu::ImageMath
{
/// Image leaf of an expression over an image of type Img (SharedImage, SharedImage const,
/// SharedImageSet, TypedImage<T> or TypedImage<T> const); T is the element type, void when it
/// is known only at run time. Include "imagemath/Array.h" for the forms.
template <class Img, class T = void, bool Flag = false>
class Array;
}    // namespace Revududu::ImageMath
