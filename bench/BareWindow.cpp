// The yardstick for zptmail's start-up: the least a Qt widgets program does to show a window.
// Prints "start_ms" (from BENCH_T0, CLOCK_MONOTONIC nanoseconds taken by the launcher before exec,
// to the window's first paint) and "rss_kb" at that moment, then ends; on the way main_ms (main
// entered), app_ms (QApplication made) and shown_ms (show() returned).

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

double sinceLaunchMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long nanoseconds = static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return static_cast<double>(nanoseconds - qEnvironmentVariable("BENCH_T0").toLongLong()) / 1e6;
}

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

class Window : public QLabel {
public:
    Window()
        : QLabel(QStringLiteral("A bare Qt window")) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (m_painted)
            return;
        m_painted = true;
        QTimer::singleShot(0, [] {
            std::printf("start_ms %.1f\nrss_kb %ld\n", sinceLaunchMs(), residentKb());
            QCoreApplication::exit(0);
        });
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char* argv[]) {
    const double mainMs = sinceLaunchMs();
    QApplication app(argc, argv);
    const double appMs = sinceLaunchMs();
    Window window;
    window.resize(400, 300);
    window.show();
    std::printf("main_ms %.1f\napp_ms %.1f\nshown_ms %.1f\n", mainMs, appMs, sinceLaunchMs());
    return QApplication::exec();
}
