#pragma once

#include "platform/core/Properties.h"
#include "style/SelectorElem.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace RivizedPlugin
{
/// A style selector: alternatives separated by commas, matching an object when any alternative
/// does. The empty selector (no alternatives, text "") matches nothing.
///
/// It caches its canonical text (alternatives joined by "," without blanks), which is what
/// property trees and style sheets store. Configuring from text that does not parse keeps the
/// previous alternatives and records the failing piece as invalid input, so that a rule being
/// edited goes on matching what it matched before.
class Selector
{
public:
    Selector() = default;
    explicit Selector(SelectorElem alternative);
    explicit Selector(std::vector<SelectorElem> alternatives);

    /// Parses text into a new selector; nothing when any alternative fails. The empty text gives
    /// the empty selector, a text of blanks only gives nothing.
    static std::optional<Selector> parse(const std::string& text);

    /// Reconfigures from text; false (selector unchanged, failing piece recorded) when the text
    /// is absent or an alternative does not parse. The cached text itself is accepted without
    /// parsing.
    bool configureFromString(const std::optional<std::string>& text);

    const std::string& str() const { return m_text; }
    std::string computeStr() const;
    /// The trimmed piece of text that failed at the latest configuration, if it failed.
    const std::optional<std::string>& invalidSelectorInput() const { return m_invalidInput; }

    const std::vector<SelectorElem>& alternatives() const { return m_alternatives; }

    /// A copy with one more alternative (the recorded invalid input travels along).
    Selector operator||(const SelectorElem& alternative) const;

    /// Whether some alternative passes every one of its tests for the object.
    bool match(const std::string& structureIdentifier, const Revududu::Properties& structureAttributes,
               std::optional<ContentType> contentType, const std::string& key, const Revududu::Properties& objectAttributes,
               const std::set<std::string>& pseudoClasses) const;

private:
    std::vector<SelectorElem> m_alternatives;
    std::string m_text;
    std::optional<std::string> m_invalidInput;
};

/// A selector of the two alternatives, in this order.
Selector operator||(const SelectorElem& first, const SelectorElem& second);

/// `"Meshes:focus"_sel`: Selector::parse of the literal.
std::optional<Selector> operator""_sel(const char* text, std::size_t length);
}    // namespace RivizedPlugin

namespace Revududu
{
/// A selector is stored as the text parameter holding its canonical text. Reading answers false
/// when the parameter is missing (selector untouched) or when its text does not parse (selector
/// keeps its alternatives and records the text).
template <>
bool Properties::param<RivizedPlugin::Selector>(std::string_view name, RivizedPlugin::Selector& out) const;
template <>
void Properties::setParam<RivizedPlugin::Selector>(std::string_view name, const RivizedPlugin::Selector& value);
template <>
void Properties::setParam<RivizedPlugin::Selector>(std::string_view name, const RivizedPlugin::Selector& value,
                                                   const RivizedPlugin::Selector& defaultValue);
}    // namespace Revududu
