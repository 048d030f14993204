#pragma once

// Qt's texts as readable text in GoogleTest's failure messages (found by argument-dependent lookup).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << "{\n  \"" << texts.join("\"\n  \"").toStdString() << "\"\n}";
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}
