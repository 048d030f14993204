#pragma once

#include "Desktop.h"

namespace zeptora {

// The desktop's clipboard through Qt.
class DesktopClipboard : public Clipboard {
public:
    void setText(const std::string& text) override;
};

} // namespace zeptora
