#include "platform/core/Properties.h"
#include "style/Selector.h"
#include "style/StyleText.h"

#include <algorithm>
#include <cctype>

namespace RivizedPlugin
{
namespace
{
std::optional<bool> toBool(std::string_view text)
{
    std::string lower(StyleText::trimmed(text));
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "1" || lower == "true")
        return true;
    if (lower == "0" || lower == "false")
        return false;
    return std::nullopt;
}

// The standard conversion: the longest leading number (decimal, hexadecimal, infinity, NaN),
// whatever follows it.
std::optional<double> toDouble(std::string_view text)
{
    const std::optional<StyleText::LeadingNumber> number = StyleText::leadingNumber(StyleText::trimmed(text));
    if (!number)
        return std::nullopt;
    return number->value;
}

// The attribute's value as the tree keeps it: its text, or a list's items joined by blanks.
std::optional<std::string> storedText(const Revududu::Properties& attributes, const std::string& name)
{
    // Only the set's own parameters count; a "/" would reach into its sub-trees.
    if (name.find('/') != std::string::npos)
        return std::nullopt;
    const Revududu::Properties::Value* value = attributes.paramValue(name);
    if (!value)
        return std::nullopt;
    if (value->shape != Revududu::Properties::Value::Shape::List)
        return value->text;
    std::string joined;
    for (std::size_t i = 0; i < value->items.size(); ++i)
        (joined += i ? " " : "") += value->items[i];
    return joined;
}

// Equal as booleans, as integers, as doubles or as texts, the first comparison that applies.
bool matchAttribute(const Revududu::Properties& attributes, const std::string& name, const std::string& value)
{
    const std::optional<std::string> stored = storedText(attributes, name);
    if (!stored)
        return false;
    const auto bools = std::make_pair(toBool(*stored), toBool(value));
    if (bools.first && bools.second && *bools.first == *bools.second)
        return true;
    const auto ints = std::make_pair(StyleText::toInt32(*stored), StyleText::toInt32(value));
    if (ints.first && ints.second && *ints.first == *ints.second)
        return true;
    const auto doubles = std::make_pair(toDouble(*stored), toDouble(value));
    if (doubles.first && doubles.second && *doubles.first == *doubles.second)
        return true;
    return *stored == value;
}

// Exactly the text, or (unless exact) a dotted continuation of it.
bool matchName(const std::optional<std::string>& test, bool exact, const std::string& name)
{
    if (!test || name == *test)
        return true;
    if (exact)
        return false;
    return name.size() > test->size() && name.compare(0, test->size(), *test) == 0 && name[test->size()] == '.';
}

bool matchPseudoClass(const std::string& entry, const std::set<std::string>& supplied)
{
    if (supplied.count(entry))
        return true;
    if (entry.empty() || entry.front() != '!')
        return false;
    return !supplied.count(entry.substr(1));
}

// Whether an alternative is for another kind of object: the cheapest test, and the one most
// rules fail.
bool otherKind(const SelectorElem& alternative, std::optional<ContentType> type)
{
    return alternative.contentType && alternative.contentType != type;
}

// The tests of one alternative that depend on the structure alone, the same for every object
// of it.
bool matchStructure(const SelectorElem& alternative, const std::string& structureIdentifier,
                    const Revududu::Properties& structureAttributes, const std::set<std::string>& supplied)
{
    if (!matchName(alternative.identifier, alternative.exactIdentifier, structureIdentifier))
        return false;
    if (alternative.structureAttribute &&
        !matchAttribute(structureAttributes, alternative.structureAttribute->first, alternative.structureAttribute->second))
        return false;
    for (const std::string& entry : alternative.pseudoClasses)
        if (!matchPseudoClass(entry, supplied))
            return false;
    return true;
}
}    // namespace

bool SelectorElem::match(const std::string& structureIdentifier, const Revududu::Properties& structureAttributes,
                         std::optional<ContentType> type, const std::string& objectKey,
                         const Revududu::Properties& objectAttributes, const std::set<std::string>& supplied) const
{
    // The kind and the key first: the cheapest tests, and the ones most rules fail.
    return !otherKind(*this, type) && matchObject(objectKey, objectAttributes) &&
           matchStructure(*this, structureIdentifier, structureAttributes, supplied);
}

bool SelectorElem::canMatchIn(ContentType type, const std::string& structureIdentifier,
                              const Revududu::Properties& structureAttributes, const std::set<std::string>& supplied) const
{
    return !otherKind(*this, type) && matchStructure(*this, structureIdentifier, structureAttributes, supplied);
}

bool SelectorElem::matchObject(const std::string& objectKey, const Revududu::Properties& objectAttributes) const
{
    return matchName(key, exactKey, objectKey) &&
           (!objectAttribute || matchAttribute(objectAttributes, objectAttribute->first, objectAttribute->second));
}

bool Selector::match(const std::string& structureIdentifier, const Revududu::Properties& structureAttributes,
                     std::optional<ContentType> contentType, const std::string& key,
                     const Revududu::Properties& objectAttributes, const std::set<std::string>& pseudoClasses) const
{
    return std::any_of(m_alternatives.begin(), m_alternatives.end(), [&](const SelectorElem& alternative) {
        return alternative.match(structureIdentifier, structureAttributes, contentType, key, objectAttributes,
                                 pseudoClasses);
    });
}
}    // namespace RivizedPlugin
