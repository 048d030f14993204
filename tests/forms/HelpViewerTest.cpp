/*
 * Picks between two candidate help pages and checks the choice through the error text. Each test
 * lays out a temporary folder with one, both or neither of the pages, lets showContents ask a
 * fresh viewer for the contents, and compares the message with the full path it expects. The path
 * in the message is thus the sole evidence of which page was chosen.
 */
#include "HelpViewer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using zeptora::DesktopHelpViewer;

// The places a build and an installed program give: beside the program, then its data folder.
// The offscreen platform has no viewer, so the message that none could open the page names the
// page that was chosen.
class HelpPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that was not made.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("bin"))));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("share/zeptora"))));
    }

    void writePage(const QString& name) {
        QFile page(m_dir.filePath(name));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html></html>");
    }

    QString showContents() {
        // The list order is the order of preference. The second path runs through bin/.. but is
        // expected back without it, so the viewer has to report a cleaned path.
        DesktopHelpViewer viewer({m_dir.filePath(QStringLiteral("bin/helpzpt.html")),
                                  m_dir.filePath(QStringLiteral("bin/../share/zeptora/helpzpt.html"))});
        const zeptora::Outcome shown = viewer.showContents();
        EXPECT_TRUE(shown.failed());
        return QString::fromStdString(shown.message());
    }

    QString noViewerFor(const QString& name) const {
        return QStringLiteral("No viewer could open the help file \"%1\".").arg(m_dir.filePath(name));
    }

    QTemporaryDir m_dir;
};

TEST_F(HelpPlaces, OpensThePageBesideTheProgramFirst) {
    writePage(QStringLiteral("bin/helpzpt.html"));
    writePage(QStringLiteral("share/zeptora/helpzpt.html"));
    EXPECT_EQ(showContents().toStdString(), noViewerFor(QStringLiteral("bin/helpzpt.html")).toStdString());
}

TEST_F(HelpPlaces, OpensTheInstalledPageWhenNoneIsBesideTheProgram) {
    writePage(QStringLiteral("share/zeptora/helpzpt.html"));
    EXPECT_EQ(showContents().toStdString(), noViewerFor(QStringLiteral("share/zeptora/helpzpt.html")).toStdString());
}

TEST_F(HelpPlaces, WithoutAPageNamesWhereTheInstalledOneBelongs) {
    // With neither page on disk the last candidate is named, under a different wording from that
    // of a page found but not opened.
    EXPECT_EQ(showContents().toStdString(), QStringLiteral("Cannot find the help file \"%1\".")
                                                .arg(m_dir.filePath(QStringLiteral("share/zeptora/helpzpt.html")))
                                                .toStdString());
}
