/*
 * Gives tests a concrete AnatomicalStructure by supplying fixed identifiers and a construct() that
 * returns a new default structure.
 */
#pragma once

#include "platform/core/Parameter.h"
#include "model/AnatomicalStructure.h"

#include <memory>
#include <string>

namespace Revududu::Testing
{
/// The least concrete structure: a 3-D structure with one registered parameter, "level".
class TestStructure : public AnatomicalStructure
{
public:
    explicit TestStructure(bool is2d = false)
        : AnatomicalStructure(is2d)
    {
    }
    TestStructure(TestStructure& other)
        : AnatomicalStructure(other)
    {
    }
    TestStructure(TestStructure&& other)
        : AnatomicalStructure(std::move(other))
    {
    }

    std::string identifier() const override { return "test"; }
    std::string serializationID() const override { return "TestStructure"; }
    std::unique_ptr<AnatomicalStructure> construct() const override { return std::make_unique<TestStructure>(); }

    // The copy and move constructors pass on just the base, so this member is built from its
    // initialiser again, with the new object's own pointer.
    Parameter<int> level{"level", 1, this};
};
}    // namespace Revududu::Testing
