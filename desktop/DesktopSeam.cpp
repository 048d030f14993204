/*
 * Shows message boxes, the file dialog and web addresses, each time looking first for a
 * replacement function in one shared set and turning to Qt only where that function is empty.
 * setAnswers replaces the whole set, so a function left out of the new one goes back to the
 * desktop.
 */
#include "DesktopSeam.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

#include <utility>

namespace zeptora {

DesktopSeam::Answers& DesktopSeam::answers() {
    // Made on first use with every function empty, so the desktop is asked until setAnswers is
    // called.
    static Answers current;
    return current;
}

bool DesktopSeam::answered(const Box& box) {
    if (!answers().box)
        return false;
    answers().box(box);
    return true;
}

void DesktopSeam::showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, BoxText selection,
                          const std::function<void(QMessageBox&)>& whileOpen) {
    const Box box{icon, QApplication::applicationName(), text};
    if (answered(box))
        return;
    QMessageBox shown(icon, box.title, box.text, QMessageBox::Ok, parent);
    if (selection == BoxText::Selectable)
        shown.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Has to come before exec, which blocks until the box closes. The box lives on this stack
    // frame, so whileOpen must not leave behind a reference used after showBox returns.
    if (whileOpen)
        whileOpen(shown);
    shown.exec();
}

QMessageBox* DesktopSeam::openBox(QMessageBox::Icon icon, const QString& text) {
    const Box box{icon, QApplication::applicationName(), text};
    if (answered(box))
        return nullptr;
    auto* shown = new QMessageBox(icon, box.title, box.text, QMessageBox::Ok);
    // The box has no parent and frees itself on closing, so a caller's pointer to it dangles from
    // then on.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->setWindowModality(Qt::NonModal);
    shown->show();
    return shown;
}

std::optional<QString> DesktopSeam::openFile(QWidget* parent, const QString& filter) {
    if (answers().openFile)
        return answers().openFile(filter);
    QFileDialog dialog(parent, QString(), QDir::currentPath(), filter);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void DesktopSeam::openUrl(const QString& url, const QString& folder) {
    if (answers().openUrl) {
        answers().openUrl(url, folder);
        return;
    }
    QDesktopServices::openUrl(QUrl(url));
}

void DesktopSeam::setAnswers(Answers answers) {
    DesktopSeam::answers() = std::move(answers);
}

} // namespace zeptora
