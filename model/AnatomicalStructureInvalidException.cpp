/*
 * Builds the error text once, at construction, so that what() can return it without allocating or
 * throwing.
 */
#include "model/AnatomicalStructureInvalidException.h"

#include <utility>

namespace Revududu
{
AnatomicalStructureInvalidException::AnatomicalStructureInvalidException(std::string subject)
    : m_message(std::move(subject) + " does no longer point to valid data")
{
}

AnatomicalStructureInvalidException::~AnatomicalStructureInvalidException() = default;
}    // namespace Revududu
