/*
 * Defines the destructors of ControllerDecorator and DefaultControllerDecorator, both with default
 * behaviour.
 */
#include "platform/ui/ControllerDecorator.h"
#include "platform/ui/DefaultControllerDecorator.h"

namespace Revududu
{
ControllerDecorator::~ControllerDecorator() = default;
DefaultControllerDecorator::~DefaultControllerDecorator() = default;
}    // namespace Revududu
