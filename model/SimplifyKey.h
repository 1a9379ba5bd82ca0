#pragma once

#include <string>

namespace Revududu::Keys
{
/// The display text of a key: "Revududu." removed wherever it stands, the first letter made
/// upper case, every "." shown as " -> " and a capital letter that does not follow a "." shown
/// as a blank and the lower-case letter. "Revududu.Spine.Vertebra.LeftPedicle.Center" gives
/// "Spine -> Vertebra -> Left pedicle -> Center". Leading blanks are dropped, unless the key
/// is blanks only; only ASCII letters change case.
std::string simplifyKey(const std::string& key);
}    // namespace Revududu::Keys
