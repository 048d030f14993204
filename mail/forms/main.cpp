#include "TMailForm.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zeptora Mail"));
    const QStringList arguments = QApplication::arguments();
    zeptora::mail::TMailForm form(arguments.size() > 1 ? arguments.at(1) : QString());
    // The companion has no menu entry of its own: its windows, message boxes included, carry its
    // icon and belong to Zeptora's entry.
    QApplication::setWindowIcon(form.windowIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.zeptora"));
    form.show();
    return QApplication::exec();
}
