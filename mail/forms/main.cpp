/*
 * Creates the QApplication, which widgets need first, then shows the form with the first argument
 * and runs the event loop.
 */
#include "TMailForm.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zeptora Mail"));
    const QStringList arguments = QApplication::arguments();
    zeptora::mail::TMailForm form(arguments.size() > 1 ? arguments.at(1) : QString());
    form.show();
    return QApplication::exec();
}
