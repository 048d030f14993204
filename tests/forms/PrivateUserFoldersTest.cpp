#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

// The windows' file dialogs keep their history in the user's settings when they close: in a test
// run that is the run's own folder, not the user's ~/.config.
TEST(TestRun, KeepsWhatQtSavesForTheUserOutOfTheUsersHome) {
    const QString home = QDir::cleanPath(QDir::homePath()) + QLatin1Char('/');
    for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation,
                                QStandardPaths::GenericDataLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_FALSE(QDir::cleanPath(folder).startsWith(home)) << folder.toStdString();
    }

    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString saved = QDir(config).filePath(QStringLiteral("QtProject.conf"));
    QFile::remove(saved);
    auto dialog = std::make_unique<QFileDialog>(nullptr, QStringLiteral("Select file"), QDir::tempPath());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->show();
    dialog->reject();
    dialog.reset();
    EXPECT_TRUE(QFile::exists(saved)) << saved.toStdString();
}
