#pragma once

#include "platform/gl/Program.h"

#include <string_view>

namespace Revududu::GL::detail
{
/// Uploads `value` to the uniform at `location` of `program`, declared in the shader with the
/// OpenGL type `type` and `arraySize` elements, converting it to that type; false (nothing
/// uploaded) when the value's kind does not fit the declaration.
bool uploadUniform(unsigned program, int location, unsigned type, int arraySize, const Program::Value& value);

/// A short name of the value's kind for messages ("a double", "a list of Matrix4f", ...).
std::string_view valueKind(const Program::Value& value);
}    // namespace Revududu::GL::detail
