#pragma once

#include "Outcome.h"

#include <QString>
#include <QStringList>

namespace zeptora {

// Opens the help's contents page.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    // Opens the contents page; fails with the reason when there is no help to open.
    [[nodiscard]] virtual Outcome showContents() = 0;
};

// The help page "helpzpt.html", opened with the desktop's default viewer: the first of places
// that exists (beside the program in the build tree, in the data folder once installed).
class DesktopHelpViewer : public HelpViewer {
public:
    explicit DesktopHelpViewer(QStringList places)
        : m_places(std::move(places)) {}
    [[nodiscard]] Outcome showContents() override;

private:
    QStringList m_places;
};

} // namespace zeptora
