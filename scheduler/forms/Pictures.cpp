#include "Pictures.h"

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

QIcon programIcon() {
    loadPictures();
    QIcon icon(QStringLiteral(":/zeptora.svg"));
    icon.addFile(QStringLiteral(":/zeptora-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/zeptora-32.png"), QSize(32, 32));
    return icon;
}

QPixmap smallIcon() {
    loadPictures();
    return QPixmap(QStringLiteral(":/zeptora-16.png"));
}

QPixmap makerLogo() {
    loadPictures();
    return QPixmap(QStringLiteral(":/zeptora-logo.png"));
}

} // namespace zeptora::Pictures
