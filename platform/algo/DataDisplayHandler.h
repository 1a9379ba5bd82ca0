#pragma once

namespace Revududu
{
/// Shows data elements of some types in the host's views. Display handlers are created by the
/// host from the creators libraries register with DataDisplayHandlerFactory.
class DataDisplayHandler
{
public:
    virtual ~DataDisplayHandler() = default;
};
}    // namespace Revududu
