#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <chrono>

namespace zeptora {

// The way in to a running Zeptora of a folder for a second start there, which has no icon to
// click: a name on the session bus made from the folder. The running one owns it; a second one
// asks it to open its setup dialog and waits for its answer.
class SetupRequests : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zeptora.Zeptora.Setup")
public:
    explicit SetupRequests(QObject* parent = nullptr);

    // Takes the folder's name on the session bus (the caller holds the folder's lock). False when
    // there is no session bus or the name cannot be had.
    bool listen(const QString& folder);

    // Asks the Zeptora that owns folder's name to open its setup dialog; true once it has answered
    // within timeout. Only an owner that is holder, the process holding the folder's lock, is asked.
    [[nodiscard]] static bool askToOpenSetup(const QString& folder, qint64 holder, std::chrono::milliseconds timeout);

    // The name on the session bus for folder.
    [[nodiscard]] static QString serviceName(const QString& folder);

public slots:
    // What a second start calls.
    Q_SCRIPTABLE void OpenSetup();

signals:
    // A second start asked for the setup dialog.
    void setupAsked();
};

} // namespace zeptora
