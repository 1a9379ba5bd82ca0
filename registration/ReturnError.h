#pragma once

#include "platform/core/SignalReceiver.h"
#include "registration/ASCRegistrationMethod.h"

#include <string>

namespace Revududu::ASCRegistrationMethods
{
/// Stands in the sequence for a method that could not be made: running it reports the message
/// and fails, so the run stops there with the method named. Changes no collection.
class ReturnError : public ASCRegistrationMethod, public SignalReceiver
{
public:
    explicit ReturnError(std::string message);

    /// Logs "Error: " and the message (error, empty category); returns false.
    bool computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving) override;
    /// "ReturnError".
    std::string identifier() const override;
    /// "Return an error".
    std::string name() const override;

    std::string message;
};
}    // namespace Revududu::ASCRegistrationMethods
