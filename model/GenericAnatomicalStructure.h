#pragma once

#include "platform/core/Parameter.h"
#include "model/AnatomicalStructure.h"

#include <memory>
#include <string>

namespace Revududu
{
/// The structure type of every anatomy: what it is (a vertebra "L1", an organ
/// "Revududu.Liver") is its identifier, a parameter saved and loaded with its configuration.
///
/// Always 3-D. Contents are in world coordinates (mm), as for every structure; the structure
/// owns its stores and what they hold.
class GenericAnatomicalStructure : public AnatomicalStructure
{
public:
    /// An empty structure with the empty identifier.
    GenericAnatomicalStructure();
    explicit GenericAnatomicalStructure(const std::string& identifier);
    ~GenericAnatomicalStructure() override;

    /// The "identifier" parameter.
    std::string identifier() const override { return m_identifier.value(); }
    /// Announced through the parameter's change signal when the value changes.
    void setIdentifier(const std::string& identifier) { m_identifier.setValue(identifier); }
    /// The display form of the identifier ("Spine -> Vertebra -> Left pedicle -> Center").
    std::string describe() const override;
    /// "revududu.GenericAnatomicalStructure".
    std::string serializationID() const override;
    std::unique_ptr<AnatomicalStructure> construct() const override;
    /// A full copy with the same identifier; 3-D like every generic structure.
    std::unique_ptr<AnatomicalStructure> cloneImpl() const override;

private:
    Parameter<std::string> m_identifier{"identifier", "", this};
};
}    // namespace Revududu
