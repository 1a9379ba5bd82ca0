/*
 * Converts one selector alternative between its text and its parts. Reading matches the whole text
 * against a single regular expression, copies the capture groups into the element, then splits the
 * pseudo-class and annotation runs, which each arrive as one group. Writing goes through the parts
 * in the same order, so the result does not depend on how the pseudo-classes and annotations were
 * ordered in the input.
 */
#include "style/SelectorElem.h"

#include "platform/core/Log.h"
#include "style/StyleText.h"

#include <boost/regex.hpp>

namespace RivizedPlugin
{
namespace
{
// Arguments run to the first ")", so they cannot contain one. The grammar and
// annotationExpression() share this pattern, so a run accepted by the first is cut up the same way
// by the second.
const std::string annotationPattern = R"re(@[a-zA-Z]\w*\([^)]*\))re";

const char* const logCategory = "RivizedPlugin";

// Capture groups: 1 kind, 2 "=" of the identifier, 3 identifier, 4 "=" of the key, 5 key,
// 6/7 structure attribute name/value, 8/9 object attribute name/value, 10 pseudo-classes,
// 11 annotations.
const boost::regex& grammar()
{
    // Compiled once, at the first call. In the attribute values " -." is a range from blank to
    // full stop, so quotes, commas and parentheses are accepted there too.
    static const boost::regex compiled(
        R"re(^(\*|[\w]+)(?:#(=?)([.\w]+))?(?:/(=?)([.\w]+))?)re"
        R"re((?:\[([\w]+)="([ -.\w]*)"\])?(?:\[\[([\w]+)="([ -.\w]*)"\]\])?((?::!?[-\w]+)+)?((?:)re" +
        annotationPattern + R"re()*)?$)re");
    return compiled;
}

const boost::regex& annotationExpression()
{
    static const boost::regex compiled(annotationPattern);
    return compiled;
}

// "@name(a, b)" -> name and the trimmed, non-empty pieces between the commas.
SelectorAnnotation readAnnotation(const std::string& match)
{
    // For "@name(a, b)" the parenthesis is at 5: four characters from 1 give "name", and the 11 -
    // 5 - 2 = 4 characters after it give "a, b".
    const std::size_t open = match.find('(');
    SelectorAnnotation annotation{match.substr(1, open - 1), {}};
    const std::string_view arguments = std::string_view(match).substr(open + 1, match.size() - open - 2);
    std::size_t start = 0;
    // The last piece ends at the size, which moves start one past it and ends the loop; "()" makes
    // one pass with an empty piece.
    while (start <= arguments.size())
    {
        std::size_t comma = arguments.find(',', start);
        if (comma == std::string_view::npos)
            comma = arguments.size();
        const std::string_view piece = arguments.substr(start, comma - start);
        // An empty piece is dropped; one of blanks only stays, as an empty argument.
        if (!piece.empty())
            annotation.arguments.emplace_back(StyleText::trimmed(piece));
        start = comma + 1;
    }
    return annotation;
}

// Keeps a group that took no part in the match (nothing) apart from one that matched empty text.
std::optional<std::string> captured(const boost::smatch& match, int group)
{
    if (!match[group].matched)
        return std::nullopt;
    return match[group].str();
}
}    // namespace

// The exact flags stay false and no annotations are set; callers assign those members afterwards.
SelectorElem::SelectorElem(std::optional<ContentType> contentType, std::optional<std::string> identifier,
                           std::optional<std::string> key, std::optional<AttributeTest> structureAttribute,
                           std::optional<AttributeTest> objectAttribute, std::set<std::string> pseudoClasses)
    : contentType(contentType)
    , identifier(std::move(identifier))
    , key(std::move(key))
    , structureAttribute(std::move(structureAttribute))
    , objectAttribute(std::move(objectAttribute))
    , pseudoClasses(std::move(pseudoClasses))
{
}

std::optional<SelectorElem> SelectorElem::parse(const std::string& text)
{
    boost::smatch match;
    if (!boost::regex_match(text, match, grammar()))
    {
        Revududu::Log::logLazily(Revududu::Log::Debug, logCategory,
                                 [&] { return "Selector \"" + text + "\" could not be parsed."; });
        return std::nullopt;
    }

    SelectorElem elem;
    // "*" leaves the kind unset, which stands for any kind; a word that names no kind fails the
    // parse even though the grammar accepts it.
    if (match[1].str() != "*")
    {
        elem.contentType = fromString(match[1].str());
        if (!elem.contentType)
            return std::nullopt;
    }
    elem.exactIdentifier = match[2].matched && match[2].str() == "=";
    elem.identifier = captured(match, 3);
    elem.exactKey = match[4].matched && match[4].str() == "=";
    elem.key = captured(match, 5);
    if (match[6].matched)
        elem.structureAttribute = AttributeTest{match[6].str(), match[7].str()};
    if (match[8].matched)
        elem.objectAttribute = AttributeTest{match[8].str(), match[9].str()};

    if (match[10].matched)
    {
        const std::string list = match[10].str();
        std::size_t start = 0;
        // ":focus:!selected" yields "focus" and "!selected": the empty piece before the first
        // colon is skipped, and the "!" stays part of the entry. The set sorts entries and drops
        // repeats.
        while (start < list.size())
        {
            std::size_t colon = list.find(':', start);
            if (colon == std::string::npos)
                colon = list.size();
            if (colon > start)
                elem.pseudoClasses.insert(list.substr(start, colon - start));
            start = colon + 1;
        }
    }

    // The group can match with no annotation in it, hence the length test.
    if (match[11].matched && match[11].length() > 0)
    {
        const std::string list = match[11].str();
        // The iterator refers to the characters of list, so list has to be a named string that
        // lives through the loop.
        for (boost::sregex_iterator it(list.begin(), list.end(), annotationExpression()), end; it != end; ++it)
        {
            SelectorAnnotation annotation = readAnnotation(it->str());
            // A copy, because the annotation is moved into the map while its name is still needed
            // for the message.
            const std::string name = annotation.name;
            if (!elem.annotations.emplace(name, std::move(annotation)).second)
            {
                Revududu::Log::logLazily(Revududu::Log::Debug, logCategory, [&] {
                    return "Selector \"" + text + "\": annotation \"@" + name +
                           "\" appears more than once; use \"@name(x, y)\" for OR semantics.";
                });
                return std::nullopt;
            }
        }
    }
    return elem;
}

std::string SelectorElem::str() const
{
    std::string text = contentType ? std::string(toString(*contentType)) : std::string("*");
    if (identifier && !identifier->empty())
        text += "#" + std::string(exactIdentifier ? "=" : "") + *identifier;
    if (key && !key->empty())
        text += "/" + std::string(exactKey ? "=" : "") + *key;
    if (structureAttribute && !structureAttribute->first.empty() && !structureAttribute->second.empty())
        text += "[" + structureAttribute->first + "=\"" + structureAttribute->second + "\"]";
    if (objectAttribute && !objectAttribute->first.empty() && !objectAttribute->second.empty())
        text += "[[" + objectAttribute->first + "=\"" + objectAttribute->second + "\"]]";
    // "!" sorts before letters, digits, "_" and "-", so negated entries come first:
    // "*:focus:!selected" is written as "*:!selected:focus".
    for (const std::string& pseudoClass : pseudoClasses)
        if (!pseudoClass.empty())
            text += ":" + pseudoClass;
    for (const auto& [name, annotation] : annotations)
    {
        text += "@" + annotation.name + "(";
        // An empty argument is written as a blank: written as nothing, it would be an empty
        // piece on reading, which is dropped, and the argument would be lost.
        for (std::size_t i = 0; i < annotation.arguments.size(); ++i)
            text += (i ? ", " : "") + (annotation.arguments[i].empty() ? std::string(" ") : annotation.arguments[i]);
        text += ")";
    }
    return text;
}
}    // namespace RivizedPlugin
