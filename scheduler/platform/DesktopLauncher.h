#pragma once

#include "Desktop.h"

#include <QString>

namespace zeptora {

// Starts programs detached (no shell runs) and opens other files with the desktop's default
// application; the mail companion is the zptmail program in companionDir.
class DesktopLauncher : public Launcher {
public:
    explicit DesktopLauncher(QString companionDir)
        : m_companionDir(std::move(companionDir)) {}

    Outcome launch(const std::string& folder, const std::string& file, const std::vector<std::string>& args) override;
    void dial(const std::string& number) override;
    void startMailCompanion(const std::string& handOff, const std::string& workingDir) override;

private:
    QString m_companionDir;
};

} // namespace zeptora
