#pragma once

#include "platform/core/Configurable.h"
#include "platform/data/OwningDataList.h"

namespace Revududu
{
class Progress;

/// A host algorithm: configured through its parameters, run with compute(), its results taken
/// with takeOutput(). Failures are reported through status(), not thrown.
class Algorithm : public Configurable
{
public:
    enum Status : int
    {
        Success = 0,
        Error = 1,
        Unknown = -1,
    };

    ~Algorithm() override;

    virtual void compute() = 0;
    /// The data created by the last compute(); the caller owns it.
    virtual OwningDataList takeOutput() { return {}; }
    virtual void setProgress(Progress* progress) { m_progress = progress; }
    virtual int status() const { return m_status; }
    virtual bool survivesDataDeletion() const { return false; }

    Progress* progress() const { return m_progress; }

protected:
    void setStatus(int status) { m_status = status; }

private:
    Progress* m_progress = nullptr;
    int m_status = Unknown;
};
}    // namespace Revududu
