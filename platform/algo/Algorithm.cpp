/*
 * Keeps named actions in a vector searched by identifier, and gives computes a shared range check
 * that turns a bad parameter into a log entry and an Error status.
 */
#include "platform/algo/Algorithm.h"

#include "platform/core/Log.h"

#include <algorithm>

namespace Revududu
{
Algorithm::~Algorithm() = default;

void Algorithm::registerAction(const std::string& identifier, const std::string& displayName,
                               std::function<Status()> run)
{
    auto same = [&](const Action& action) { return action.identifier == identifier; };
    Action action{identifier, displayName, std::move(run)};
    // Assigning over the old entry keeps its position in actions(), so registering an identifier
    // again does not reorder the list.
    if (auto it = std::find_if(m_actions.begin(), m_actions.end(), same); it != m_actions.end())
        *it = std::move(action);
    else
        m_actions.push_back(std::move(action));
}

Algorithm::Status Algorithm::runAction(const std::string& identifier)
{
    for (const Action& action : m_actions)
    {
        if (action.identifier != identifier)
            continue;
        // A copy, so that an action may register further actions while it runs.
        std::function<Status()> run = action.run;
        // An action registered with an empty function ends in Error, just as an unknown identifier
        // does, instead of throwing std::bad_function_call.
        return run ? run() : Error;
    }
    return Error;
}

bool Algorithm::parametersWithinRange(std::string_view logCategory,
                                      std::initializer_list<const ParameterBase*> checkedWhereUsed)
{
    const std::optional<std::string> outside = parameterOutsideRange(checkedWhereUsed);
    // Passing the check leaves status() as it was.
    if (!outside)
        return true;
    Log::error(logCategory, *outside);
    setStatus(Error);
    return false;
}
}    // namespace Revududu
