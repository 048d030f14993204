#pragma once

#include "Desktop.h"

#include <memory>

namespace zeptora {

// Sounds through libcanberra, the freedesktop event-sound library; the beep falls back to the X bell.
class DesktopSound : public Sound {
public:
    DesktopSound();
    ~DesktopSound() override;
    DesktopSound(const DesktopSound&) = delete;
    DesktopSound& operator=(const DesktopSound&) = delete;

    void beep() override;
    void playWave(const std::string& file) override;

private:
    struct Library;
    // Loaded on the first sound: an idle scheduler carries neither the library nor a sound connection.
    Library* library();

    std::unique_ptr<Library> m_library;
    bool m_unavailable = false;
};

} // namespace zeptora
