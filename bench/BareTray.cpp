// The yardstick for zeptora's idle cost: the least a Qt tray program does. An icon, a tooltip
// and one 60 s timer that changes the tooltip.

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

QIcon plainIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(Qt::darkCyan);
    painter.drawEllipse(1, 1, 14, 14);
    return QIcon(pixmap);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QSystemTrayIcon icon(plainIcon());
    icon.setToolTip(QStringLiteral("bare tray"));
    icon.show();
    int minutes = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &icon,
                     [&] { icon.setToolTip(QStringLiteral("bare tray %1").arg(++minutes)); });
    timer.start(60000);
    return QApplication::exec();
}
