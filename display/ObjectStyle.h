#pragma once

#include "model/ContentType.h"
#include "platform/core/Properties.h"
#include "style/CombinedStyle.h"
#include "style/StyleSheet.h"

#include <Eigen/Core>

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
/// order, or the rules given (taken from them once for many objects), that match the
/// structure's identifier and attributes, the kind of object, its key, the entry's attributes
/// and the structure's pseudo-classes, combined with the entry's attributes. A key that is
/// absent or cannot be read as the type asked for takes the default the caller gives. Reads see
/// what they would read from the style written as display parameters, but numbers and colours
/// reach the GL objects as values, never formatted and parsed back.
class ObjectStyle
{
public:
    using Rules = std::vector<const RivizedPlugin::StyleSheet::StyleRule*>;

    ObjectStyle(DataComponentList& dataComponents, const AnatomicalStructure& structure,
                RivizedPlugin::ContentType type, const std::string& key, const Properties& entryAttributes,
                const std::set<std::string>& pseudoClasses);
    /// From the rules of the enabled sheets as ASCDisplayOptions::allStyles() gives them.
    ObjectStyle(const Rules& rules, const AnatomicalStructure& structure, RivizedPlugin::ContentType type, const std::string& key,
                const Properties& entryAttributes, const std::set<std::string>& pseudoClasses);

    /// The rules, in order, that can match an object of the kind in the structure while it has
    /// these pseudo-classes: the style of such an object resolved from them alone is the same,
    /// and most rules are for another kind or another structure. Taken afresh for each restyle,
    /// as the pseudo-classes and the sheets may have changed since the last one.
    static Rules rulesFor(const Rules& rules, const AnatomicalStructure& structure, RivizedPlugin::ContentType type,
                          const std::set<std::string>& pseudoClasses);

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
