#include "DesktopSound.h"

#include <QApplication>
#include <QFileInfo>

#include <canberra.h>
#include <dlfcn.h>

namespace zeptora {

// libcanberra opened at run time, with the four calls used here.
struct DesktopSound::Library {
    void* handle = nullptr;
    ca_context* context = nullptr;
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_change_props) changeProps = nullptr;
    decltype(&ca_context_play) play = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;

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
        handle = dlopen("libcanberra.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (!handle || !resolve(create, "ca_context_create") || !resolve(changeProps, "ca_context_change_props") ||
            !resolve(play, "ca_context_play") || !resolve(destroy, "ca_context_destroy"))
            return false;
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

void DesktopSound::beep() {
    Library* sounds = library();
    if (!sounds || sounds->play(sounds->context, 0, CA_PROP_EVENT_ID, "message", nullptr) != CA_SUCCESS)
        QApplication::beep();
}

void DesktopSound::playWave(const std::string& file) {
    const QString path = QFileInfo(QString::fromStdString(file)).absoluteFilePath();
    Library* sounds = library();
    if (!sounds || !QFileInfo(path).isFile() ||
        sounds->play(sounds->context, 1, CA_PROP_MEDIA_FILENAME, path.toUtf8().constData(), nullptr) != CA_SUCCESS)
        beep();
}

} // namespace zeptora
