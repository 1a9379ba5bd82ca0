#pragma once

#include "platform/core/Parameter.h"
#include "platform/data/DataComponent.h"

#include <string>

namespace Revududu
{
/// The display setting a collection set stores with itself: whether the display options of
/// its collections are meant to be kept alike ("syncDisplayOptions", on by default).
///
/// The setting is saved and restored with the set's components; the set's display does not
/// act on it. Copies, assignments and the host's clone and assign go through a configuration;
/// two components are equal when their settings are.
class ASCSetDisplayOptions : public DataComponent<ASCSetDisplayOptions>
{
public:
    ASCSetDisplayOptions();
    /// A default component configured from the other's configuration.
    ASCSetDisplayOptions(const ASCSetDisplayOptions& other);
    /// Configures this component from the other's configuration.
    ASCSetDisplayOptions& operator=(const ASCSetDisplayOptions& other);
    ~ASCSetDisplayOptions() override;

    std::string id() const override { return "ASCSetDisplayOptions"; }
    bool operator==(const ASCSetDisplayOptions& other) const;

    Parameter<bool> syncDisplayOptions{"syncDisplayOptions", true, this};
};
}    // namespace Revududu
