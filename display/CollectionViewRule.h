#pragma once

namespace Revududu
{
class GlView;

/// Which views show a collection or a collection set, from its 2-D flag alone: a slice view
/// whose slice is in the other mode (a 3-D collection where the slice reports a volumetric
/// slice, a 2-D one where it does not), a volume view for a 3-D collection, no other kind.
bool collectionFitsView(bool is2d, const GlView& view);
}    // namespace Revududu
