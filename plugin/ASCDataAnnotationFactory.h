#pragma once

#include "platform/algo/DataAnnotationFactory.h"

namespace RivizedPlugin
{
/// The data-annotation factory the plug-in hands to the host: describes and copies collections
/// for the host's data views. The plug-in defines no annotation types and no icons. The host
/// owns the factory once it is handed over.
class ASCDataAnnotationFactory : public Revududu::DataAnnotationFactory
{
public:
    ~ASCDataAnnotationFactory() override;

    /// Always null: the plug-in defines no annotation types.
    Revududu::DataAnnotation* createDataAnnotation(const std::string& name, Revududu::Data& data) const override;
    /// Always empty.
    std::vector<std::string> compatibleDataAnnotations(Revududu::Data& data) const override;
    /// For a GenericASC, "<its describe()> with <structure count> anatomical structures" (the
    /// plural also for one); empty for any other data.
    std::string dataDescription(const Revududu::Data& data) const override;
    /// Always empty.
    std::string dataIconPath(const Revududu::Data& data) const override;
    /// For a GenericASC, a deep copy made by its clone operation (the caller owns it); null for
    /// null and for any other data.
    std::unique_ptr<Revududu::Data> cloneData(const Revududu::Data* data) const override;
};
}    // namespace RivizedPlugin
