#pragma once

#include "deformation/ASCDeformation.h"

#include <variant>

namespace Revududu
{
class AnatomicalStructureCollection;
class Progress;

/// Registers `moving` onto `fixed` with the collection registration's automatic method
/// ("registrationMethod" 0) and returns the deformation that carries `moving` onto `fixed`, or
/// the registration's failing status. The collections are not changed. This is the
/// registration that the image-deformation algorithm's menu run is handed by the plug-in.
std::variant<ASCDeformation, int> registerCollectionsAutomatically(AnatomicalStructureCollection& fixed,
                                                                   AnatomicalStructureCollection& moving,
                                                                   Progress* progress);
}    // namespace Revududu
