#include "model/AnatomicalStructureDenseDeformation.h"

namespace Revududu
{
AnatomicalStructureDenseDeformation::AnatomicalStructureDenseDeformation(const ScaledIso3& globalPart)
    : globalPart(globalPart)
{
}

AnatomicalStructureDenseDeformation AnatomicalStructureDenseDeformation::clone() const
{
    return AnatomicalStructureDenseDeformation(globalPart);
}
}    // namespace Revududu
