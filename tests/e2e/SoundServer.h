#pragma once

// SoundServer: a private PulseAudio for the end-to-end tests, as a user's desktop runs one: a null
// sink plays into nothing, and the server's log names every stream a client played on it. It
// runs in a private runtime folder of its own; zeptora reaches it through PULSE_SERVER=address().

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SoundServer {
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Starts the server (again, after stop()) and waits until it takes clients; false when it does not.
    bool start();
    // Ends the server; its clients lose their connection.
    void stop();
    // What PULSE_SERVER says for this server.
    [[nodiscard]] QString address() const;
    // The name of each stream the server played, in order, over all its runs: "message" for the
    // sound theme's beep, a file's path for a wave file.
    [[nodiscard]] QStringList streams() const;
    // How many streams named name it played.
    [[nodiscard]] int played(const QString& name) const;
    // What the server logged, for a failure report.
    [[nodiscard]] QByteArray log() const;

private:
    [[nodiscard]] QString logFile(int run) const;

    QTemporaryDir m_folder;
    QProcess m_server;
    int m_runs = 0;
};
