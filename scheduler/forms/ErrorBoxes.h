#pragma once

#include <QHash>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

namespace zeptora {

// Error messages in boxes titled with the program's name, opened through the desktop seam. A box
// is shown and left to the running event loop, never waited for in a loop of its own, so the clock
// ticks on while it is open; a message that is already on screen is not shown a second time.
class ErrorBoxes : public QObject {
public:
    explicit ErrorBoxes(QObject* parent = nullptr)
        : QObject(parent) {}
    ~ErrorBoxes() override;

    // Shows text in a box unless a box with that text is open.
    void show(const QString& text, QMessageBox::Icon icon = QMessageBox::Critical);
    // Closes the box with that text, if one is open.
    void dismiss(const QString& text);
    // The boxes open now.
    [[nodiscard]] QList<QMessageBox*> openBoxes() const;

private:
    QHash<QString, QPointer<QMessageBox>> m_open;
};

} // namespace zeptora
