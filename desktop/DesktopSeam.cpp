/*
 * Each of the three questions first looks for its function in one shared static set of answers and
 * returns after calling it; only without one does it reach Qt's dialogs or the desktop. setAnswers
 * therefore takes effect from the next question on.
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
    static Answers current;
    return current;
}

void DesktopSeam::showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, BoxText selection) {
    const Box box{icon, QApplication::applicationName(), text};
    if (answers().box) {
        answers().box(box);
        return;
    }
    QMessageBox shown(icon, box.title, box.text, QMessageBox::Ok, parent);
    if (selection == BoxText::Selectable)
        shown.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    shown.exec();
}

std::optional<QString> DesktopSeam::openFile(QWidget* parent, const QString& filter) {
    if (answers().openFile)
        return answers().openFile(filter);
    QFileDialog dialog(parent, QString(), QDir::currentPath(), filter);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Cancelling and an accepted dialog without a file both give nothing, so the caller has one
    // case to handle.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void DesktopSeam::openUrl(const QString& url, const QString& folder) {
    if (answers().openUrl) {
        answers().openUrl(url, folder);
        return;
    }
    // The folder reaches only an answer; the desktop's handler gets the address alone.
    QDesktopServices::openUrl(QUrl(url));
}

void DesktopSeam::setAnswers(Answers answers) {
    // The parameter hides the function of the same name, hence the class name in front. The whole
    // set is replaced, so earlier answers do not linger.
    DesktopSeam::answers() = std::move(answers);
}

} // namespace zeptora
