/*
 * Opens the first help page that exists among the given places in the desktop's default viewer; a
 * missing page or a refused opening comes back as a failure naming the path.
 */
#include "HelpViewer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace zeptora {

Outcome DesktopHelpViewer::showContents() {
    const auto found = std::find_if(m_places.cbegin(), m_places.cend(),
                                    [](const QString& place) { return QFileInfo(place).isFile(); });
    if (found == m_places.cend()) {
        // Names where an installed program keeps it: the last place.
        return Outcome::failure(
            QStringLiteral("Cannot find the help file \"%1\".")
                .arg(m_places.isEmpty() ? QStringLiteral("helpzpt.html") : QDir::cleanPath(m_places.last()))
                .toStdString());
    }
    // A place may be relative, while a file URL needs an absolute path to name the same file for
    // another program.
    const QString helpFile = QDir::cleanPath(QFileInfo(*found).absoluteFilePath());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile))) {
        return Outcome::failure(
            QStringLiteral("No viewer could open the help file \"%1\".").arg(helpFile).toStdString());
    }
    return {};
}

} // namespace zeptora
