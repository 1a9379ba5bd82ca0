/*
 * Defines the controller base's virtual destructor, with default behaviour.
 */
#include "platform/ui/Controller.h"

namespace Revududu
{
Controller::~Controller() = default;
}
