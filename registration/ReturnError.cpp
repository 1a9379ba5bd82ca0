/*
 * A registration step that leaves both collections alone, logs its stored message and reports
 * failure on every call, whatever it is given.
 */
#include "registration/ReturnError.h"

#include "platform/core/Log.h"

#include <utility>

namespace Revududu::ASCRegistrationMethods
{
ReturnError::ReturnError(std::string message)
    : message(std::move(message))
{
}

bool ReturnError::computeRegistration(AnatomicalStructureCollection&, AnatomicalStructureCollection&)
{
    Log::logLazily(Log::Error, "", [&] { return "Error: " + message; });
    return false;
}

std::string ReturnError::identifier() const
{
    return "ReturnError";
}

std::string ReturnError::name() const
{
    return "Return an error";
}
}    // namespace Revududu::ASCRegistrationMethods
