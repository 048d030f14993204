#include "TMailForm.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zeptora Mail"));
    zeptora::mail::TMailForm form;
    form.show();
    return QApplication::exec();
}
