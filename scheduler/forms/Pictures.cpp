#include "Pictures.h"

#include <QImageReader>

// The pictures are compiled into this static library; the object holding them is linked only
// when something refers to it, which this does.
static void loadPictures() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(zeptora);
        return true;
    }();
    (void)loaded;
}

namespace zeptora::Pictures {

namespace {

// Read as PNG by Qt's own reader: guessing the format would load every image plugin to ask it.
QPixmap png(const QString& path) {
    loadPictures();
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace

QIcon programIcon() {
    QIcon icon;
    icon.addPixmap(png(QStringLiteral(":/zeptora-16.png")));
    icon.addPixmap(png(QStringLiteral(":/zeptora-32.png")));
    return icon;
}

QPixmap smallIcon() {
    return png(QStringLiteral(":/zeptora-16.png"));
}

QPixmap makerLogo() {
    return png(QStringLiteral(":/zeptora-logo.png"));
}

} // namespace zeptora::Pictures
