#pragma once

#include "Desktop.h"

struct ca_context;

namespace zeptora {

// Sounds through libcanberra, the freedesktop event-sound library; the beep falls back to the X bell.
class DesktopSound : public Sound {
public:
    DesktopSound() = default;
    ~DesktopSound() override;
    DesktopSound(const DesktopSound&) = delete;
    DesktopSound& operator=(const DesktopSound&) = delete;

    void beep() override;
    void playWave(const std::string& file) override;

private:
    // Made on first use: an idle scheduler keeps no sound connection open.
    ca_context* context();

    ca_context* m_context = nullptr;
    bool m_unavailable = false;
};

} // namespace zeptora
