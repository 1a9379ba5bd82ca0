/*
 * Gives tests of a whole registration run two small collections and the registration that works on
 * them. The constructor fills the collections through pointers the registration already refers to;
 * a test then sets its methods with runs and reads results through at, output and texts.
 */
#pragma once

#include "model/GenericASC.h"
#include "platform/core/ScopedLogCapture.h"
#include "registration/ASCRegistration.h"
#include "tests/deformation/CollectionDeformationTesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Revududu::Testing
{
inline const Eigen::Vector3d shift(10, 0, 0);

/// Two vertebrae; the fixed ones lie `shift` further along x than the moving ones.
struct RunFixture : ::testing::Test
{
    RunFixture()
    {
        addWithKeypoints(*fixed, "L1", spreadKeypoints(shift));
        addWithKeypoints(*fixed, "L2", spreadKeypoints(shift + Eigen::Vector3d(0, 30, 0)));
        addWithKeypoints(*moving, "L1", spreadKeypoints(Eigen::Vector3d::Zero()));
        addWithKeypoints(*moving, "L2", spreadKeypoints(Eigen::Vector3d(0, 30, 0)));
    }

    // Takes ownership of the methods and keeps the order of the arguments as the order of the
    // sequence.
    template <class... Methods>
    void runs(std::unique_ptr<Methods>... methods)
    {
        ASCRegistration::MethodList list;
        (list.push_back(std::move(methods)), ...);
        registration.replaceRegistrationSequence(std::move(list), false);
    }

    static Eigen::Vector3d at(const AnatomicalStructureCollection& collection, const std::string& identifier,
                              const std::string& key = "b")
    {
        // The identifier must exist in the collection, as the lookup is dereferenced directly.
        return keypointOf(*collection.anatomicalStructureByIdentifier(identifier), key);
    }

    /// The collection handed out, or null.
    std::unique_ptr<AnatomicalStructureCollection> output()
    {
        OwningDataList list = registration.takeOutput();
        if (list.size() == 0)
            return nullptr;
        return std::unique_ptr<AnatomicalStructureCollection>(
            dynamic_cast<AnatomicalStructureCollection*>(list.extractFirst(DataKind::Any).release()));
    }

    static std::vector<std::string> texts(const ScopedLogCapture& log)
    {
        // One line per message, as level|category|text, so a whole log can be compared at once.
        std::vector<std::string> all;
        for (const Log::Message& m : log.messages())
            all.push_back(std::to_string(m.level) + "|" + m.category + "|" + m.text);
        return all;
    }

    // Both collections must be declared before the registration, which binds references to them
    // when it is built and is destroyed before them.
    std::unique_ptr<GenericASC> fixed = std::make_unique<GenericASC>();
    std::unique_ptr<GenericASC> moving = std::make_unique<GenericASC>();
    ASCRegistration registration{*fixed, *moving, nullptr, nullptr};
};
}    // namespace Revududu::Testing
