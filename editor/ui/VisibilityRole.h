#pragma once

#include <Qt>

namespace Revududu::internal
{
/// The item data role under which the editor's tables give a row's hidden flag (a boolean, true
/// for hidden): the structure table on its column 10, the store tables on their column 2. The
/// visibility delegate reads and toggles it.
inline constexpr int visibilityRole = Qt::UserRole + 100;
}    // namespace Revududu::internal
