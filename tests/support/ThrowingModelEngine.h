#pragma once

#include "platform/ml/Engine.h"

#include <string>

namespace Revududu::Testing
{
/// What the throwing engine throws: deliberately not derived from std::exception.
struct NonStandardModelError
{
    std::string path;
};

/// Registers the engine "ThrowingTestEngine" (language 0), whose model maker throws
/// NonStandardModelError for every file that names it, so that tests can prove such
/// exceptions pass through whoever creates models.
inline void registerThrowingModelEngine()
{
    ML::Engine::registerEngine("ThrowingTestEngine", 0,
                               [](const std::string& path, const Properties&, int) -> std::unique_ptr<ML::MachineLearningModel> {
                                   throw NonStandardModelError{path};
                               });
}
}    // namespace Revududu::Testing
