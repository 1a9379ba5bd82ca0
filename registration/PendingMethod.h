#pragma once

#include "registration/ASCRegistrationMethod.h"

#include <string>

namespace Revududu::ASCRegistrationMethods
{
/// A registration method that the plug-in offers already, under its identifier and display
/// name, but whose computation arrives with a later part of the plug-in: running it logs that
/// and fails, so a run that reaches it stops with the method named.
class PendingMethod : public ASCRegistrationMethod
{
public:
    PendingMethod(std::string identifier, std::string name);

    bool computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving) override;
    std::string identifier() const override { return m_identifier; }
    std::string name() const override { return m_name; }

private:
    std::string m_identifier;
    std::string m_name;
};
}    // namespace Revududu::ASCRegistrationMethods
