#pragma once

#include <string>
#include <vector>

namespace Revududu
{
class Algorithm;
class AlgorithmController;
class DataList;

/// Creates the user-interface controller of an algorithm that the host has created. The host
/// owns the factories that libraries hand it (FactoryRegistry).
class AlgorithmControllerFactory
{
public:
    AlgorithmControllerFactory(std::string name, bool isPublic = true)
        : m_name(std::move(name))
        , m_isPublic(isPublic)
    {
    }
    virtual ~AlgorithmControllerFactory() = default;

    const std::string& name() const { return m_name; }
    bool isPublic() const { return m_isPublic; }
    /// A new controller for the algorithm (the caller owns it), or null when this factory has
    /// none for it.
    virtual AlgorithmController* create(Algorithm* algorithm) const = 0;
    /// Names of the data controllers this factory offers for the data; none by default.
    virtual std::vector<std::string> compatibleDataControllers(const DataList& data) const { return {}; }

private:
    std::string m_name;
    bool m_isPublic;
};
}    // namespace Revududu
