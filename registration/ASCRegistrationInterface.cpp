/*
 * Gives algorithms that create no collections a ready answer: both take functions return null
 * unless a derived class overrides them.
 */
#include "registration/ASCRegistrationInterface.h"

#include "model/AnatomicalStructureCollection.h"

namespace Revududu
{
ASCRegistrationInterface::~ASCRegistrationInterface() = default;

std::unique_ptr<AnatomicalStructureCollection> ASCRegistrationInterface::takeNewMovingASC()
{
    return nullptr;
}

std::unique_ptr<AnatomicalStructureCollection> ASCRegistrationInterface::takeNewFixedASC()
{
    return nullptr;
}
}    // namespace Revududu
