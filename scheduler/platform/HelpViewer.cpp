#include "HelpViewer.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace zeptora {

bool DesktopHelpViewer::showContents(QString* error) {
    if (!QFileInfo(m_helpFile).isFile()) {
        *error = QStringLiteral("Cannot find the help file \"%1\".").arg(m_helpFile);
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_helpFile))) {
        *error = QStringLiteral("No viewer could open the help file \"%1\".").arg(m_helpFile);
        return false;
    }
    return true;
}

} // namespace zeptora
