#pragma once

namespace Revududu::Pose
{
/// How a 4x4 transformation is read when it is shown or edited: as it is stored, or as its
/// inverse (the frame names of an editor swap accordingly).
enum class TransformationConvention : int
{
    Inverse = 0,
    AsStored = 1,
};
}    // namespace Revududu::Pose
