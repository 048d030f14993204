#pragma once

#include "Desktop.h"

#include <QString>

namespace zeptora {

// Starts programs detached (no shell runs) and opens other files with the desktop's opener, the program
// opener (xdg-open, found on PATH; Qt's own way to the desktop where there is none); the mail companion
// is the zptmail program in companionDir.
class DesktopLauncher : public Launcher {
public:
    explicit DesktopLauncher(QString companionDir, QString opener = QStringLiteral("xdg-open"))
        : m_companionDir(std::move(companionDir))
        , m_opener(std::move(opener)) {}

    Outcome launch(const std::string& folder, const std::string& file, const std::vector<std::string>& args) override;
    void dial(const std::string& number) override;
    void startMailCompanion(const std::string& handOff, const std::string& workingDir) override;
    // An opener that ends in an error (a folder, a script without its execute bit, nothing on the
    // desktop for the file) is told to report, naming the program.
    void tellLateFailures(std::function<void(const std::string&)> report) override { m_report = std::move(report); }

private:
    QString m_companionDir;
    QString m_opener;
    std::function<void(const std::string&)> m_report;
};

} // namespace zeptora
