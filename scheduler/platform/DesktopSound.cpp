/*
 * Plays sounds through libcanberra, loaded at the first sound, with fallbacks in steps: a wave
 * that cannot be played becomes a beep, and a beep that cannot becomes Qt's own. Both kinds share
 * one library and context, which a timer drops after a quiet spell; the next sound loads them
 * again. A failed load is remembered and not retried.
 */
#include "DesktopSound.h"

#include <QApplication>
#include <QFileInfo>

#include <canberra.h>
#include <dlfcn.h>

namespace zeptora {

namespace {
// Each kind of sound plays under its own id, by which isPlaying later asks for it.
enum SoundId : uint32_t { BeepSound, WaveSound };
constexpr int ReleaseDelayMs = 30000;
} // namespace

// libcanberra opened at run time, with the calls used here.
struct DesktopSound::Library {
    void* handle = nullptr;
    ca_context* context = nullptr;
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_change_props) changeProps = nullptr;
    decltype(&ca_context_play) play = nullptr;
    decltype(&ca_context_playing) playing = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;

    // The context goes first, since destroy points into the library that dlclose gives up. This
    // also cleans up after an open that stopped halfway: without a context, destroy, perhaps
    // unresolved, is not called.
    ~Library() {
        if (context)
            destroy(context);
        if (handle)
            dlclose(handle);
    }

    template <typename F> bool resolve(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(handle, name));
        return function != nullptr;
    }

    bool open() {
        // Kept mapped after dlclose: libcanberra opens its sound cache once per load and never
        // closes it, so unloading and loading it again would leak a descriptor each time.
        handle = dlopen("libcanberra.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle || !resolve(create, "ca_context_create") || !resolve(changeProps, "ca_context_change_props") ||
            !resolve(play, "ca_context_play") || !resolve(playing, "ca_context_playing") ||
            !resolve(destroy, "ca_context_destroy"))
            return false;
        if (create(&context) != CA_SUCCESS) {
            // The destructor takes a non-null context as one to destroy, so a failed creation must
            // leave none.
            context = nullptr;
            return false;
        }
        changeProps(context, CA_PROP_APPLICATION_NAME, "Zeptora", nullptr);
        return true;
    }

    bool isPlaying(SoundId id) const {
        int busy = 0;
        // A failed query counts as silence, so it cannot keep the library loaded.
        return playing(context, id, &busy) == CA_SUCCESS && busy;
    }
};

DesktopSound::DesktopSound() {
    m_release.setSingleShot(true);
    m_release.setInterval(ReleaseDelayMs);
    QObject::connect(&m_release, &QTimer::timeout, [this] { releaseWhenQuiet(); });
}

DesktopSound::~DesktopSound() = default;

DesktopSound::Library* DesktopSound::library() {
    if (!m_library && !m_unavailable) {
        m_library = std::make_unique<Library>();
        if (!m_library->open()) {
            m_library.reset();
            m_unavailable = true;
        }
    }
    return m_library.get();
}

void DesktopSound::releaseLater() {
    // Starting a running timer begins its wait anew: sounds at 0 s and 20 s lead to one check at
    // 50 s.
    if (m_library)
        m_release.start();
}

void DesktopSound::releaseWhenQuiet() {
    // Destroying the context would cut off a sound still playing, so a long wave earns another 30
    // seconds, as often as needed.
    if (m_library && (m_library->isPlaying(BeepSound) || m_library->isPlaying(WaveSound)))
        m_release.start();
    else
        m_library.reset();
}

void DesktopSound::beep() {
    Library* sounds = library();
    if (!sounds || sounds->play(sounds->context, BeepSound, CA_PROP_EVENT_ID, "message", nullptr) != CA_SUCCESS)
        QApplication::beep();
    releaseLater();
}

void DesktopSound::playWave(const std::string& file) {
    // A relative name is resolved against the current directory here, so the player receives a
    // full path.
    const QString path = QFileInfo(QString::fromStdString(file)).absoluteFilePath();
    Library* sounds = library();
    if (!sounds || !QFileInfo(path).isFile() ||
        sounds->play(sounds->context, WaveSound, CA_PROP_MEDIA_FILENAME, path.toUtf8().constData(), nullptr) !=
            CA_SUCCESS)
        beep();
    releaseLater();
}

} // namespace zeptora
