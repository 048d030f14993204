#include "ErrorBoxes.h"

#include "DesktopSeam.h"

namespace zeptora {

ErrorBoxes::~ErrorBoxes() {
    for (const QPointer<QMessageBox>& box : std::as_const(m_open))
        delete box;
}

void ErrorBoxes::show(const QString& text, QMessageBox::Icon icon) {
    if (m_open.value(text))
        return;
    // Not modal either: the icon's menu, a note and the setup dialog keep working beside it.
    QMessageBox* box = DesktopSeam::openBox(icon, text);
    if (!box)
        return;
    m_open.insert(text, box);
    connect(box, &QObject::destroyed, this, [this, text] { m_open.remove(text); });
}

void ErrorBoxes::dismiss(const QString& text) {
    if (QMessageBox* box = m_open.value(text))
        box->close();
}

QList<QMessageBox*> ErrorBoxes::openBoxes() const {
    QList<QMessageBox*> boxes;
    for (const QPointer<QMessageBox>& box : m_open)
        if (box)
            boxes.push_back(box);
    return boxes;
}

} // namespace zeptora
