#pragma once

#include <string>
#include <vector>

namespace Revududu
{
/// The algorithms a library offers the host, each under an identifier and a menu path
/// (";"-separated). The host owns the factories that plug-ins hand it.
class AlgorithmFactory
{
public:
    struct Descriptor
    {
        std::string identifier;
        std::string name;
        bool isIo = false;
    };

    AlgorithmFactory(std::string name, bool isPublic = true);
    virtual ~AlgorithmFactory();

    const std::string& name() const { return m_name; }
    const std::vector<Descriptor>& algorithmDescriptors() const { return m_descriptors; }

protected:
    std::vector<Descriptor> m_descriptors;

private:
    std::string m_name;
    bool m_isPublic;
};
}    // namespace Revududu
