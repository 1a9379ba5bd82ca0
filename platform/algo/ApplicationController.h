#pragma once

namespace Revududu
{
/// The host application's controller, handed to plug-ins that want it.
class ApplicationController
{
};
}    // namespace Revududu
