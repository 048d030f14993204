#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Orca, the real screen reader, on the accessibility bus of a private session bus. It speaks into
// its debug file, where each utterance is a "SPEECH OUTPUT: '...'" line: no speech server is needed.
//
//   start(environment, folder)   starts the accessibility bus, tells the toolkits a screen reader
//                                runs (org.a11y.Status), starts Orca with its settings and debug file
//                                in folder, and returns once Orca has said that it is on
//   heard()                      how many utterances so far: a mark for what follows
//   spokenSince(mark)            the utterances after a mark, key echo ("tab ") included
//   waitToHear(text, mark)       true once an utterance after mark holds text
class ScreenReader {
public:
    ScreenReader() = default;
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // False, with the reason in error, when a part did not start.
    bool start(const QProcessEnvironment& environment, const QString& folder, QString* error);
    void stop();

    [[nodiscard]] qsizetype heard() const;
    [[nodiscard]] QStringList spokenSince(qsizetype mark) const;
    bool waitToHear(const QString& text, qsizetype mark,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds{30000}) const;
    // Everything Orca said, one utterance a line, for a failure's report.
    [[nodiscard]] QString transcript() const;

private:
    [[nodiscard]] QStringList spoken() const;
    bool setStatus(const QString& property, QString* error) const;

    QProcessEnvironment m_environment;
    QString m_debugFile;
    // What was read of the debug file so far.
    mutable qint64 m_readBytes = 0;
    mutable QStringList m_said;
    // An utterance whose end is still to come.
    mutable std::optional<QString> m_partial;
    QProcess m_bus;
    QProcess m_orca;
};
