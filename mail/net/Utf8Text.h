#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace zeptora::mail {

// Between the UTF-8 bytes of the mail core and the wire and the QString of the clients' signals:
// the one way each direction, so that every text reads the same.
[[nodiscard]] inline QString textOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

[[nodiscard]] inline std::string utf8Of(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace zeptora::mail
