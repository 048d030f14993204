#include "DesktopSound.h"

#include <QApplication>
#include <QFileInfo>

#include <canberra.h>

namespace zeptora {

DesktopSound::~DesktopSound() {
    if (m_context)
        ca_context_destroy(m_context);
}

ca_context* DesktopSound::context() {
    if (!m_context && !m_unavailable) {
        if (ca_context_create(&m_context) != CA_SUCCESS) {
            m_context = nullptr;
            m_unavailable = true;
        } else {
            ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Zeptora", nullptr);
        }
    }
    return m_context;
}

void DesktopSound::beep() {
    ca_context* sounds = context();
    if (!sounds || ca_context_play(sounds, 0, CA_PROP_EVENT_ID, "message", nullptr) != CA_SUCCESS)
        QApplication::beep();
}

void DesktopSound::playWave(const std::string& file) {
    const QString path = QFileInfo(QString::fromStdString(file)).absoluteFilePath();
    ca_context* sounds = context();
    if (!sounds || !QFileInfo(path).isFile() ||
        ca_context_play(sounds, 1, CA_PROP_MEDIA_FILENAME, path.toUtf8().constData(), nullptr) != CA_SUCCESS)
        beep();
}

} // namespace zeptora
