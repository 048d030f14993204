#include "DesktopSound.h"

#include <QApplication>
#include <QFileInfo>

#include <canberra.h>
#include <dlfcn.h>

namespace zeptora {

namespace {
enum SoundId : std::uint32_t { BeepSound, WaveSound };
} // namespace

// libcanberra opened at run time, with the calls used here.
struct DesktopSound::Library {
    void* handle = nullptr;
    ca_context* context = nullptr;
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_change_props) changeProps = nullptr;
    decltype(&ca_context_play) play = nullptr;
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
        return handle && resolve(create, "ca_context_create") && resolve(changeProps, "ca_context_change_props") &&
               resolve(play, "ca_context_play") && resolve(destroy, "ca_context_destroy") && renew();
    }

    // A context made and dropped at every sound grew the resident size with each one, so one
    // context serves the run; it is made afresh only when it no longer reaches a sound server.
    bool renew() {
        if (context)
            destroy(context);
        if (create(&context) != CA_SUCCESS) {
            context = nullptr;
            return false;
        }
        changeProps(context, CA_PROP_APPLICATION_NAME, "Zeptora", nullptr);
        return true;
    }
};

DesktopSound::DesktopSound() = default;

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

bool DesktopSound::play(std::uint32_t id, const char* property, const char* value) {
    Library* sounds = library();
    if (!sounds)
        return false;
    if (sounds->context && sounds->play(sounds->context, id, property, value, nullptr) == CA_SUCCESS)
        return true;
    // A context whose sound server went away (restarted, say) stays broken; a new one connects again.
    return sounds->renew() && sounds->play(sounds->context, id, property, value, nullptr) == CA_SUCCESS;
}

void DesktopSound::beep() {
    if (!play(BeepSound, CA_PROP_EVENT_ID, "message"))
        QApplication::beep();
}

void DesktopSound::playWave(const std::string& file) {
    const QString path = QFileInfo(QString::fromStdString(file)).absoluteFilePath();
    if (!QFileInfo(path).isFile() || !play(WaveSound, CA_PROP_MEDIA_FILENAME, path.toUtf8().constData()))
        beep();
}

} // namespace zeptora
