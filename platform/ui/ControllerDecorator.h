#pragma once

namespace Revududu
{
/// The frame the host draws around a controller it shows (title bar, fold and close buttons).
/// A controller reaches it through Controller::getDecorator() to ask for a frame that suits it.
class ControllerDecorator
{
public:
    virtual ~ControllerDecorator();
};
}    // namespace Revududu
