#pragma once

#include <QString>
#include <QStringList>

namespace zeptora {

// Opens the help's contents page.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    // Opens the contents page; returns false with the reason when there is no help to open.
    virtual bool showContents(QString* error) = 0;
};

// The help page "helpzpt.html", opened with the desktop's default viewer: the first of places
// that exists (beside the program in the build tree, in the data folder once installed).
class DesktopHelpViewer : public HelpViewer {
public:
    explicit DesktopHelpViewer(QStringList places)
        : m_places(std::move(places)) {}
    bool showContents(QString* error) override;

private:
    QStringList m_places;
};

} // namespace zeptora
