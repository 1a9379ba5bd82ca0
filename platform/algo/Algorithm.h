#pragma once

#include "platform/core/SignalImpl.h"
#include "platform/core/Configurable.h"
#include "platform/data/DataList.h"
#include "platform/data/OwningDataList.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace Revududu
{
class Progress;

/// A host algorithm: configured through its registered parameters (Configurable), run with
/// compute(), its results handed over by takeOutput(). Failures are reported through status()
/// and the log, never thrown.
///
/// The algorithm does not own its input data (the host's data model does) nor its progress sink.
/// Besides compute() it may offer named actions that a controller shows as buttons.
class Algorithm : public Configurable
{
public:
    enum Status : int
    {
        /// Nothing has run yet (the host's initial status; some computes leave it).
        Unknown = -1,
        Success = 0,
        Error = 1,
        /// The run lacked an input it needs (a shape model without mean shape, say).
        MissingInput = 3,
    };

    /// How an algorithm instance was made: the identifier it was created under, its display
    /// name and the data list it was created for (the data are referred to, not owned).
    struct FactoryInfo
    {
        FactoryInfo() = default;
        FactoryInfo(std::string identifier, std::string name, DataList data)
            : identifier(std::move(identifier))
            , name(std::move(name))
            , data(std::move(data))
        {
        }

        std::string identifier;
        std::string name;
        DataList data;
    };

    /// A named operation besides compute(), run on request of the user.
    struct Action
    {
        std::string identifier;
        std::string displayName;
        std::function<Status()> run;
    };

    Algorithm() = default;
    ~Algorithm() override;

    virtual void compute() = 0;
    /// The data created by the last compute(); the caller owns it.
    virtual OwningDataList takeOutput() { return {}; }
    /// Stores the sink that compute() reports progress to; not owned, may be null.
    virtual void setProgress(Progress* progress) { m_progress = progress; }
    virtual int status() const { return m_status; }
    /// Whether the algorithm may live on when one of its input data is deleted.
    virtual bool survivesDataDeletion() const { return false; }

    Progress* progress() const { return m_progress; }

    /// A switch the host keeps for its own bookkeeping. Some algorithms turn it on when they
    /// are made, as the host expects of them; nothing in the plug-in reads it.
    bool internalFlag() const { return m_internalFlag; }
    void setInternalFlag(bool on) { m_internalFlag = on; }

    const FactoryInfo& factoryInfo() const { return m_factoryInfo; }
    void setFactoryInfo(FactoryInfo info) { m_factoryInfo = std::move(info); }

    /// Offers an action; an earlier action of the same identifier is replaced in place.
    void registerAction(const std::string& identifier, const std::string& displayName, std::function<Status()> run);
    /// Offers a member function of T as an action when this algorithm is a T (run-time test);
    /// otherwise registers nothing.
    template <class T>
    void registerAction(const std::string& identifier, const std::string& displayName, Status (T::*member)())
    {
        if (T* self = dynamic_cast<T*>(this))
            registerAction(identifier, displayName, [self, member] { return (self->*member)(); });
    }
    const std::vector<Action>& actions() const { return m_actions; }
    /// Runs the action of that identifier and returns its status; Error when there is none.
    Status runAction(const std::string& identifier);

    /// The algorithm's own change signal (its inputs or state changed), apart from the
    /// parameter change signal of its configurable base.
    Signal signalAlgorithmChanged;

protected:
    void setStatus(int status) { m_status = status; }
    /// Whether every parameter holds a value it takes (Configurable::parameterOutsideRange);
    /// otherwise logs the first that does not as an error in `logCategory`, sets the status to
    /// Error and returns false. A compute asks first: values set in code, on a panel or from a
    /// stored configuration are held to the bounds that the host's --set holds them to.
    /// Parameters in `checkedWhereUsed` are left to the step that uses them, which checks them
    /// itself when it runs.
    bool parametersWithinRange(std::string_view logCategory,
                               std::initializer_list<const ParameterBase*> checkedWhereUsed = {});

private:
    Progress* m_progress = nullptr;
    int m_status = Unknown;
    bool m_internalFlag = false;
    FactoryInfo m_factoryInfo;
    std::vector<Action> m_actions;
};
}    // namespace Revududu
