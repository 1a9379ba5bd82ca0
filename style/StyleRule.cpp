/*
 * Builds a style rule from a selector and its declarations, and reads and writes both through a
 * property tree. configure() and configuration() use the same keys, "selector" and "Declarations",
 * and must be changed together.
 */
#include "style/StyleSheet.h"

#include "style/StyleRuleHints.h"

namespace RivizedPlugin
{
namespace
{
// The declarations show as an untitled group in the property editor.
const std::vector<Revududu::Properties::Attribute> declarationsAttributes = {{"label", ""}};
}    // namespace

StyleSheet::StyleRule::StyleRule()
    : StyleRule(Selector(), Revududu::Properties())
{
}

StyleSheet::StyleRule::StyleRule(Selector selector, Revududu::Properties declarations)
    : m_selector(std::move(selector))
    , m_declarations(std::move(declarations))
{
    m_declarations.setName("Declarations");
    m_declarations.setAttributes(declarationsAttributes);
}

StyleSheet::StyleRule::~StyleRule() = default;

void StyleSheet::StyleRule::configure(const Revududu::Properties* properties)
{
    if (!properties)
        return;
    properties->param("selector", m_selector);
    Configurable::configure(properties);
    // Without this group the rule keeps the declarations it had, though the selector may already
    // have been read.
    const Revududu::Properties* declarations = properties->subProperties("Declarations");
    if (!declarations)
        return;
    m_declarations.copyFrom(*declarations);
    // Set again after the copy, so that the group stays untitled whatever attributes the source
    // carries.
    m_declarations.setAttributes(declarationsAttributes);
}

void StyleSheet::StyleRule::configuration(Revududu::Properties* properties) const
{
    if (!properties)
        return;
    Configurable::configuration(properties);
    properties->setParam("selector", m_selector);
    properties->setParamAttributes("selector", {{"label", "Selector"}});
    // Must follow the normal write: it replaces the selector's value with the rejected input, so
    // the editor shows what was entered, marked invalid.
    if (const std::optional<std::string>& invalid = m_selector.invalidSelectorInput())
    {
        properties->setParam("selector", *invalid);
        properties->setParamAttributes("selector", {{"label", "Selector"}, {"invalid", "true"}});
    }
    Revududu::Properties* declarations = properties->subProperties("Declarations", true);
    *declarations = m_declarations;
    // The hints go on the written copy, so the rule's own declarations stay free of them.
    for (const std::string& declaration : declarations->paramNames())
        detail::setEditorHints(*declarations, declaration);
}
}    // namespace RivizedPlugin
