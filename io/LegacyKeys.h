#pragma once

#include <string>

namespace Revududu::ASCRevududuFileUtils::detail
{
/// Replaces a key of older files by the standard key it stands for (the whole key, compared
/// byte for byte); any other key stays as it is.
void replaceDeprecatedKey(std::string& key);
}    // namespace Revududu::ASCRevududuFileUtils::detail
