/*
 * Gives neutral answers to the queries, so a derived factory overrides only those it can serve.
 */
#include "platform/algo/DataAnnotationFactory.h"

#include "platform/data/Data.h"

namespace Revududu
{
DataAnnotationFactory::~DataAnnotationFactory() = default;

DataAnnotation* DataAnnotationFactory::createDataAnnotation(const std::string&, Data&) const
{
    return nullptr;
}

std::vector<std::string> DataAnnotationFactory::compatibleDataAnnotations(Data&) const
{
    return {};
}

std::string DataAnnotationFactory::dataDescription(const Data&) const
{
    return {};
}

std::string DataAnnotationFactory::dataIconPath(const Data&) const
{
    return {};
}

std::vector<std::string> DataAnnotationFactory::dataAttributes(const Data&) const
{
    return {};
}

std::unique_ptr<Data> DataAnnotationFactory::cloneData(const Data*) const
{
    // Null stands for data that is not handled, not for an empty copy, so a caller can go on to
    // another factory.
    return nullptr;
}
}    // namespace Revududu
