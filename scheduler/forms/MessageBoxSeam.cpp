/*
 * Routes each message box either to a stored answerer or to a blocking QMessageBox, both given the
 * same icon, title and text.
 */
#include "MessageBoxSeam.h"

#include <QApplication>

#include <utility>

namespace zeptora {

MessageBoxSeam::Answerer& MessageBoxSeam::answerer() {
    // Built at the first call, so an answerer can be set however early the caller runs.
    static Answerer current;
    return current;
}

void MessageBoxSeam::show(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    const Box box{icon, QApplication::applicationName(), text};
    if (answerer()) {
        answerer()(box);
        return;
    }
    QMessageBox(icon, box.title, box.text, QMessageBox::Ok, parent).exec();
}

void MessageBoxSeam::setAnswerer(Answerer answerer) {
    MessageBoxSeam::answerer() = std::move(answerer);
}

} // namespace zeptora
