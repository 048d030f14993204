#pragma once

#include <QIcon>
#include <QPixmap>

namespace zeptora::Pictures {

// The program's clock picture at every size the desktop may ask for.
[[nodiscard]] QIcon programIcon();
// The 16 x 16 clock picture shown on the windows.
[[nodiscard]] QPixmap smallIcon();
// The maker's logo, 140 x 34.
[[nodiscard]] QPixmap makerLogo();

} // namespace zeptora::Pictures
