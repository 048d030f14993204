#pragma once

#include "Desktop.h"

#include <cstdint>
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
    // Loaded on the first sound and kept for the run: an idle scheduler carries neither the
    // library nor a sound connection until then, and one kept costs no wakeups.
    Library* library();
    // Plays the sound that property names; true when the sound server took it.
    bool play(std::uint32_t id, const char* property, const char* value);

    std::unique_ptr<Library> m_library;
    bool m_unavailable = false;
};

} // namespace zeptora
