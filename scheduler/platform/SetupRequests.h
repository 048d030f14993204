#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>

namespace zeptora {

// The way in to a running Zeptora of a folder for a second start there, which has no icon to
// click: a local socket named after the folder, in the user's runtime folder. The running one
// listens; a second one asks it to open its setup dialog and waits for its answer.
class SetupRequests : public QObject {
    Q_OBJECT
public:
    explicit SetupRequests(QObject* parent = nullptr);

    // Listens for the folder's requests; takes over a socket left by a run that crashed (the
    // caller holds the folder's lock). False when the socket cannot be made.
    bool listen(const QString& folder);

    // Asks the Zeptora listening for folder to open its setup dialog; true once it has answered
    // within timeout.
    [[nodiscard]] static bool askToOpenSetup(const QString& folder, std::chrono::milliseconds timeout);

    // The socket's name for folder.
    [[nodiscard]] static QString socketName(const QString& folder);

signals:
    // A second start asked for the setup dialog.
    void setupAsked();

private:
    void answer();

    QLocalServer m_server;
};

} // namespace zeptora
