#pragma once

#include "model/ContentType.h"
#include "style/SelectorAnnotation.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace Revududu
{
class Properties;
}

namespace RivizedPlugin
{
/// One alternative of a selector: a kind of object ("*" for any) followed by optional tests,
/// in the fixed order of the text form
///
///     Kind#=identifier/=key[structureAttribute="value"][[objectAttribute="value"]]:pseudo:!pseudo@name(args)
///
/// An identifier or key test without "=" also accepts every dotted continuation ("T1" selects
/// "T1" and "T1.left"), with "=" only the exact text. Pseudo-classes name states of the
/// structure (focus, selected, ...); a leading "!" negates one.
class SelectorElem
{
public:
    using AttributeTest = std::pair<std::string, std::string>;

    explicit SelectorElem(std::optional<ContentType> contentType = std::nullopt,
                          std::optional<std::string> identifier = std::nullopt, std::optional<std::string> key = std::nullopt,
                          std::optional<AttributeTest> structureAttribute = std::nullopt,
                          std::optional<AttributeTest> objectAttribute = std::nullopt,
                          std::set<std::string> pseudoClasses = {});

    /// Parses one alternative; the text must match the grammar as a whole (no surrounding
    /// blanks). Failures log at debug level in category "RivizedPlugin" and give nothing.
    static std::optional<SelectorElem> parse(const std::string& text);

    /// The canonical text: tests in grammar order, pseudo-classes and annotations sorted; empty
    /// identifiers, keys and attribute tests with an empty name or value are not written, an
    /// empty annotation argument is written as a blank.
    std::string str() const;

    /// Whether an object with this description passes every test of the alternative: those of
    /// canMatchIn() and of matchObject() together.
    bool match(const std::string& structureIdentifier, const Revududu::Properties& structureAttributes,
               std::optional<ContentType> contentType, const std::string& key, const Revududu::Properties& objectAttributes,
               const std::set<std::string>& pseudoClasses) const;
    /// Whether the alternative is for the kind and passes the tests of the structure (identifier,
    /// attributes, pseudo-classes): the same for every object of that kind in the structure, so
    /// that a restyle runs them once per structure and leaves only matchObject() per object.
    bool canMatchIn(ContentType contentType, const std::string& structureIdentifier,
                    const Revududu::Properties& structureAttributes, const std::set<std::string>& pseudoClasses) const;
    /// Whether an object passes the tests of its own (key, attributes); the alternative matches
    /// it when canMatchIn() holds for its kind and structure as well.
    bool matchObject(const std::string& key, const Revududu::Properties& objectAttributes) const;

    std::optional<ContentType> contentType;
    std::optional<std::string> identifier;
    bool exactIdentifier = false;
    std::optional<std::string> key;
    bool exactKey = false;
    std::map<std::string, SelectorAnnotation> annotations;
    std::optional<AttributeTest> structureAttribute;
    std::optional<AttributeTest> objectAttribute;
    std::set<std::string> pseudoClasses;
};
}    // namespace RivizedPlugin
