/*
 * Checks that the wrapper makes its structure on construction, with or without an identifier,
 * gives typed access to it through the arrow operator, and shares it with copies.
 */
#include "model/GenericAnatomicalStructureWrapper.h"

#include "model/GenericAnatomicalStructure.h"

#include <gtest/gtest.h>

using namespace Revududu;

TEST(GenericAnatomicalStructureWrapperTest, CreatesAndOwnsANewGenericStructure)
{
    GenericAnatomicalStructureWrapper liver("Liver");
    ASSERT_TRUE(liver.isValid());
    EXPECT_EQ(liver->identifier(), "Liver");
    liver->setIdentifier("Spleen");    // typed access
    EXPECT_EQ(liver->identifier(), "Spleen");

    const GenericAnatomicalStructureWrapper unnamed;
    EXPECT_EQ(unnamed->identifier(), "");
    EXPECT_FALSE(unnamed->is2d());

    // Copies share the structure.
    const GenericAnatomicalStructureWrapper copy(liver);
    // Compares addresses, since a duplicate would also have an equal identifier.
    EXPECT_EQ(copy.operator->(), liver.operator->());
}
