#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Revududu
{
class Data;
class DataAnnotation;

/// Describes data elements to the host's data views, copies them, and creates the annotation
/// types a library defines. The defaults describe nothing and create nothing.
class DataAnnotationFactory
{
public:
    virtual ~DataAnnotationFactory();
    /// A new annotation of the named type on the data (the caller owns it), or null.
    virtual DataAnnotation* createDataAnnotation(const std::string& name, Data& data) const;
    virtual std::vector<std::string> compatibleDataAnnotations(Data& data) const;
    virtual std::string dataDescription(const Data& data) const;
    virtual std::string dataIconPath(const Data& data) const;
    virtual std::vector<std::string> dataAttributes(const Data& data) const;
    /// A full copy of the data, or null for data this factory does not handle.
    virtual std::unique_ptr<Data> cloneData(const Data* data) const;
};
}    // namespace Revududu
