#pragma once

#include <cstdint>

namespace Revududu
{
/// A registration of one moving anatomical structure onto one fixed structure. For now it only
/// names the kinds of motion a registration may produce.
class AnatomicalStructureRegistration
{
public:
    /// Kinds of motion, as a bit set; every combination of the three bits is a value.
    enum RegistrationType : std::int32_t
    {
        None = 0,
        /// A similarity motion of the collection as a whole.
        GlobalLinear = 1,
        /// A similarity motion per structure.
        LocalLinear = 2,
        /// A non-linear motion per structure.
        Deformable = 4,
        Everything = GlobalLinear | LocalLinear | Deformable,
    };
};
}    // namespace Revududu
