#pragma once

#include "Desktop.h"

#include <QTimer>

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
    // Let go of the library a while after the last sound, once nothing plays any more.
    void releaseLater();
    void releaseWhenQuiet();

    std::unique_ptr<Library> m_library;
    QTimer m_release;
    bool m_unavailable = false;
};

} // namespace zeptora
