#pragma once

#include "model/ContentType.h"
#include "platform/core/Properties.h"
#include "style/CombinedStyle.h"
#include "style/SelectorElem.h"
#include "style/StyleSheet.h"

#include <Eigen/Core>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Revududu
{
class AnatomicalStructure;
class DataComponentList;

/// The combined style of one stored object of a shown collection, and its typed reads.
///
/// It is resolved afresh at construction and cached nowhere: the rules of the enabled style
/// sheets of the collection's display options (created when the collection has none), in
/// order, or the rules kept for the object's kind and structure (taken from them once for many
/// objects), that match the structure's identifier and attributes, the kind of object, its key,
/// the entry's attributes and the structure's pseudo-classes, combined with the entry's
/// attributes. A key that is absent or cannot be read as the type asked for takes the default
/// the caller gives. Reads see what they would read from the style written as display
/// parameters, but numbers and colours reach the GL objects as values, never formatted and
/// parsed back.
class ObjectStyle
{
public:
    using Rules = std::vector<const RivizedPlugin::StyleSheet::StyleRule*>;

    /// The rules, in order, that can match an object of one kind in one structure while it has
    /// these pseudo-classes, each with the alternatives of its selector that pass the kind's and
    /// the structure's tests: an object there matches a rule exactly when one of them passes its
    /// own tests (key, attributes), so that those alone are left for each object. Most rules are
    /// for another kind or another structure and are not kept. Taken afresh for each restyle,
    /// as the pseudo-classes and the sheets may have changed since the last one; valid while
    /// the rules are.
    class StructureRules
    {
    public:
        StructureRules(const Rules& rules, const AnatomicalStructure& structure, RivizedPlugin::ContentType type,
                       const std::set<std::string>& pseudoClasses);

        /// The kept rules, in order, that match the object of this key and attributes.
        Rules matching(const std::string& key, const Properties& objectAttributes) const;

    private:
        struct KeptRule
        {
            const RivizedPlugin::StyleSheet::StyleRule* rule = nullptr;
            // The rule's alternatives that passed, as a range of m_alternatives.
            std::size_t firstAlternative = 0;
            std::size_t endAlternative = 0;
        };

        std::vector<KeptRule> m_rules;
        std::vector<const RivizedPlugin::SelectorElem*> m_alternatives;
    };

    ObjectStyle(DataComponentList& dataComponents, const AnatomicalStructure& structure,
                RivizedPlugin::ContentType type, const std::string& key, const Properties& entryAttributes,
                const std::set<std::string>& pseudoClasses);
    /// From the rules kept for the object's kind and structure.
    ObjectStyle(const StructureRules& rules, const std::string& key, const Properties& entryAttributes);

    /// The value of the key, when present and readable as T.
    template <class T>
    std::optional<T> read(std::string_view key) const
    {
        T value;
        if (m_style.read(key, value))
            return value;
        return std::nullopt;
    }

    template <class T>
    T read(std::string_view key, const T& absent) const
    {
        return read<T>(key).value_or(absent);
    }

    /// A colour (red, green, blue, alpha in [0, 1]); opaque white by default.
    Eigen::Vector4d color(std::string_view key, const Eigen::Vector4d& absent = Eigen::Vector4d::Ones()) const
    {
        return read<Eigen::Vector4d>(key, absent);
    }

private:
    RivizedPlugin::CombinedStyle m_style;
};
}    // namespace Revududu
