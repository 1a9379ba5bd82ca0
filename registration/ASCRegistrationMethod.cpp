/*
 * Keeps the creators from which method sequences are built and gives methods their default
 * in-place answer. A creator is filed under the identifier that a method it makes reports;
 * create() later looks up that key and calls the creator, so sequences do not share a stored
 * method. Registrations work with a copy of the process-wide factory, so a type has to be filed
 * before that copy is made to be found in it.
 */
#include "registration/ASCRegistrationMethod.h"

#include "platform/core/HostJournal.h"
#include "platform/core/Log.h"

namespace Revududu
{
ASCRegistrationMethod::DeformationResult ASCRegistrationMethod::computeRegistrationAsDeformation(
    AnatomicalStructureCollection&, AnatomicalStructureCollection&, AnatomicalStructureCollection&)
{
    return {InPlace, ASCDeformation(ScaledIso3(std::nullopt))};
}

ASCRegistrationMethod::Factory& ASCRegistrationMethod::factory()
{
    static Factory processWide;
    return processWide;
}

void ASCRegistrationMethod::Factory::registerType(Creator creator)
{
    // The probe is made for its identifier and name and is destroyed on return; it does not join a
    // sequence.
    std::unique_ptr<ASCRegistrationMethod> probe = creator();
    if (!probe)
    {
        Log::log(Log::Error, "RivizedPlugin.ASCRegistration",
                 "A registration method creator made no method; nothing was registered.");
        return;
    }
    const std::string identifier = probe->identifier();
    // The host lists what the plug-in offers without linking it: only the process-wide
    // factory's registrations are the plug-in's offer.
    if (this == &factory())
        HostJournal::record("RegistrationMethod", identifier, probe->name());
    m_creators.insert_or_assign(identifier, std::move(creator));
}

std::unique_ptr<ASCRegistrationMethod> ASCRegistrationMethod::Factory::create(const std::string& identifier) const
{
    const auto found = m_creators.find(identifier);
    if (found == m_creators.end())
        return nullptr;
    return found->second();
}

std::vector<std::string> ASCRegistrationMethod::Factory::identifiers() const
{
    std::vector<std::string> names;
    names.reserve(m_creators.size());
    for (const auto& entry : m_creators)
        names.push_back(entry.first);
    return names;
}
}    // namespace Revududu
