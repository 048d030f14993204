/*
 * Turns a folder path into 32 hex digits; a path that does not resolve is hashed as given.
 */
#include "FolderKey.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace zeptora {

QString folderKey(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return QString::fromLatin1(
        QCryptographicHash::hash((canonical.isEmpty() ? folder : canonical).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32));
}

} // namespace zeptora
