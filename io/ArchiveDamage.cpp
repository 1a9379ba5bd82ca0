#include "io/ArchiveDamage.h"

#include "io/ASCIoAlgorithm.h"
#include "platform/core/Log.h"
#include "platform/core/String.h"

#include <fmt/format.h>

namespace Revududu
{
void ArchiveDamage::reset(bool recover)
{
    m_recover = recover;
    m_filesLeftOut.reset();
    m_dropped.clear();
    m_missingUnsaid.clear();
    m_refusalCause.clear();
}

void ArchiveDamage::setFilesLeftOut(const std::optional<std::vector<std::string>>& groups)
{
    m_filesLeftOut.reset();
    if (groups)
        m_filesLeftOut.emplace(groups->begin(), groups->end());
}

bool ArchiveDamage::leftOutOnPurpose(const std::string& group) const
{
    return m_filesLeftOut && m_filesLeftOut->contains(group);
}

void ArchiveDamage::missing(const std::string& group, const std::string& line)
{
    if (group.empty() || !leftOutOnPurpose(group))
        m_missingUnsaid.push_back(line);
}

bool ArchiveDamage::unreadable(const std::string& part, const std::string& why, const std::string& error,
                               const std::string& cause)
{
    if (!m_recover)
    {
        refuse(error, cause.empty() ? why : cause);
        return false;
    }
    m_dropped.push_back(part + ": " + why);
    return true;
}

void ArchiveDamage::refuse(const std::string& error, const std::string& cause)
{
    Log::error(ASCIoAlgorithm::logCategory, error);
    m_refusalCause = cause;
}

void ArchiveDamage::warnOfMissing() const
{
    if (!m_missingUnsaid.empty())
        Log::warning(ASCIoAlgorithm::logCategory,
                     fmt::format("The archive lacks what its metadata names, and {} \"{}\" record {} that it left "
                                 "that out; read without it: {}",
                                 m_filesLeftOut ? "its" : "has no", ASCIoAlgorithm::filesLeftOutName,
                                 m_filesLeftOut ? "does not say" : "to say",
                                 String::joinFirstNamed(m_missingUnsaid, "; ")));
}
}    // namespace Revududu
