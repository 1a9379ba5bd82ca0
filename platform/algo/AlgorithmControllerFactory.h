#pragma once

#include <string>

namespace Revududu
{
class Algorithm;
class AlgorithmController;

/// Creates the user-interface controller of an algorithm.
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
    /// A new controller for the algorithm (the caller owns it), or null.
    virtual AlgorithmController* create(Algorithm* algorithm) const = 0;

private:
    std::string m_name;
    bool m_isPublic;
};
}    // namespace Revududu
