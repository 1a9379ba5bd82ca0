#pragma once

#include <exception>
#include <string>

namespace Revududu
{
/// Thrown on access through a structure handle whose structure has been destroyed. The message
/// is the subject followed by " does no longer point to valid data".
class AnatomicalStructureInvalidException : public std::exception
{
public:
    explicit AnatomicalStructureInvalidException(std::string subject);
    ~AnatomicalStructureInvalidException() override;

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};
}    // namespace Revududu
