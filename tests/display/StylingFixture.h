#pragma once

#include "display/ASCDisplayOptions.h"
#include "display/AnatomicalStructureVisualiser.h"
#include "model/AnatomicalStructure.h"
#include "platform/core/Properties.h"
#include "platform/data/DataComponentList.h"
#include "style/StyleSheet.h"
#include "tests/display/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// A structure, 3-D or 2-D, with a description of its own.
struct DescribedStructure : AnatomicalStructure
{
    explicit DescribedStructure(std::string identifier, bool is2d = false)
        : AnatomicalStructure(is2d)
        , name(std::move(identifier))
    {
    }
    std::string identifier() const override { return name; }
    std::string describe() const override { return description; }
    std::string serializationID() const override { return "test.DescribedStructure"; }
    std::unique_ptr<AnatomicalStructure> construct() const override
    {
        return std::make_unique<DescribedStructure>(name, is2d());
    }
    std::string name;
    std::string description = "L1";
};

/// The arguments of the update functions: a collection's data components whose display options
/// hold the given rules only (or the built-in sheets), a structure, its pseudo-classes and the
/// entry's attributes.
class StylingFixture : public ::testing::Test
{
protected:
    /// Replaces every sheet by one holding the rules of the text.
    void useRules(const std::string& text) { Testing::useRules(components.getOrCreate<ASCDisplayOptions>(), text); }

    DataComponentList components;
    DescribedStructure structure{"Revududu.Spine.L1"};
    std::set<std::string> classes{"!focus", "!selected", "!any-selected", "!is2d", "!projective"};
    Properties attributes;
};
}    // namespace Revududu::Testing
