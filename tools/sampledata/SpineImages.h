#pragma once

#include "tools/sampledata/SyntheticSpine.h"

#include <memory>

namespace Revududu
{
class SharedImageSet;
}

namespace Revududu::SampleData
{
/// Images of the synthetic spine pair, for registering the pair by its images: the moving
/// image shows every vertebra where the moving spine has it, moved with it.
///
/// Each vertebra is bright bone with a soft edge (its mesh's signed distance) and, inside it
/// and up to a few millimetres around it, the textured phantom (Phantoms::texturedIntensity)
/// centred on the vertebra's box and carried along by the vertebra's own motion; elsewhere the
/// image is 0. Each image is a float grid of `spacing` mm, axis-aligned, around its spine with
/// 15 mm to spare.
struct SpineImagePair
{
    std::unique_ptr<SharedImageSet> fixed;
    std::unique_ptr<SharedImageSet> moving;
};

SpineImagePair spineImagePair(const SyntheticSpinePair& pair, double spacing);
}    // namespace Revududu::SampleData
