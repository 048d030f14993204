#pragma once

#include <QString>

namespace zeptora {

// What names a start folder outside it (its lock, its name on the session bus): a hash of its
// real path, the same by whichever path (a symlink, say) the folder was reached.
[[nodiscard]] QString folderKey(const QString& folder);

} // namespace zeptora
