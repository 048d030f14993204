#pragma once

#include <QString>

namespace zeptora {

// Opens the help's contents page.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    // Opens the contents page; returns false with the reason when there is no help to open.
    virtual bool showContents(QString* error) = 0;
};

// The help page "helpzpt.html" beside the program, opened with the desktop's default viewer.
class DesktopHelpViewer : public HelpViewer {
public:
    explicit DesktopHelpViewer(QString helpFile)
        : m_helpFile(std::move(helpFile)) {}
    bool showContents(QString* error) override;

private:
    QString m_helpFile;
};

} // namespace zeptora
