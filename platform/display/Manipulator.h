#pragma once

namespace Revududu
{
/// The handles with which the user drags an interactive object in the views. The stand-in
/// draws none: interactive objects are made without one.
class Manipulator
{
public:
    virtual ~Manipulator() = default;
};
}    // namespace Revududu
