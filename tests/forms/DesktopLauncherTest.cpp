/*
 * Runs the launcher against a small shell script in place of the desktop's opener and checks what
 * is told after that script ends. launch() reports whether the opener could be started; the exit
 * status arrives later, through the callback given to tellLateFailures(). The tests therefore run
 * the Qt event loop with QTest::qWaitFor until a message, a recorded line or an error box turns
 * up. The last test follows the same failure through the timer form to its box.
 */
#include "DesktopLauncher.h"

#include "FormTestSupport.h"
#include "TTimerForm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zeptora;

namespace {

// A folder with a stand-in for the desktop's opener: it records the file it was given and ends with
// status, as xdg-open ends when nothing on the desktop opens the file.
class OpenerFolder {
public:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // For status 3 this writes opener-3.sh, which appends its first argument to the record and
    // exits with 3. Both values go into one arg() call, which fills %1 and %2 in a single pass, so
    // a %2 inside the folder's path would stay as it is. The %s is left for the shell's printf.
    QString opener(int status) {
        const QString name = QStringLiteral("opener-%1.sh").arg(status);
        const QString script = path(name);
        writeFile(name, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nexit %2\n")
                            .arg(path(QStringLiteral("opened")), QString::number(status))
                            .toUtf8());
        // QFile creates a file without execute permission, and the script could not be started as
        // a program without it.
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return script;
    }

    // Returns void because ASSERT_TRUE leaves with a bare return. A failed open ends this function
    // alone; the calling test runs on, marked as failed.
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(bytes);
    }

    // Before the opener has run there is no record, which reads as an empty list, so a test can
    // poll this. Skipping empty parts drops the piece after the final newline.
    QStringList opened() const {
        QFile file(path(QStringLiteral("opened")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    std::string folder() const { return (m_dir.path() + QLatin1Char('/')).toStdString(); }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST(DesktopLauncher, AFileTheOpenerCannotOpenIsToldNamingTheProgram) {
    const struct {
        const char* what;
        const char* name;
        bool folder;
        int status;
    } rows[] = {
        {"a folder", "docs", true, 3},
        {"a script without its execute bit", "notes.sh", false, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new folder for each row starts without a record, so the list compared below holds this
        // row's file alone.
        OpenerFolder place;
        if (row.folder)
            ASSERT_TRUE(QDir().mkdir(place.path(QString::fromLatin1(row.name))));
        else
            place.writeFile(QString::fromLatin1(row.name), "#!/bin/sh\necho hi\n");
        DesktopLauncher launcher({}, place.opener(row.status));
        std::vector<std::string> told;
        launcher.tellLateFailures([&](const std::string& message) { told.push_back(message); });

        EXPECT_FALSE(launcher.launch(place.folder(), row.name, {}).failed()) << "the opener starts";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 10000)) << "the opener's error was not told";
        EXPECT_EQ(place.opened(), QStringList{place.path(QString::fromLatin1(row.name))});
        EXPECT_EQ(told,
                  std::vector<std::string>{"Cannot open the program \"" + place.folder() + row.name +
                                           "\": the desktop could not open it (opener-" + std::to_string(row.status) +
                                           ".sh ended with status " + std::to_string(row.status) + ")."});
    }
}

TEST(DesktopLauncher, AFileTheOpenerOpensIsNotTold) {
    OpenerFolder place;
    place.writeFile(QStringLiteral("letter.txt"), "Dear Bob");
    place.writeFile(QStringLiteral("other.txt"), "Dear Ann");
    DesktopLauncher opens({}, place.opener(0));
    DesktopLauncher fails({}, place.opener(4));
    std::vector<std::string> told;
    opens.tellLateFailures([&](const std::string& message) { told.push_back(message); });
    fails.tellLateFailures([&](const std::string& message) { told.push_back(message); });

    EXPECT_FALSE(opens.launch(place.folder(), "letter.txt", {}).failed());
    // The recorded line proves that the opener ran, so silence about letter.txt cannot come from a
    // script that never started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return place.opened().size() == 1; }, 10000));
    // A failure after it is told alone: the opener that opened its file said nothing.
    EXPECT_FALSE(fails.launch(place.folder(), "other.txt", {}).failed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 10000));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("other.txt"), std::string::npos) << told[0];
}

TEST(DesktopLauncher, AnEventWhoseProgramTheOpenerCannotOpenGetsABox) {
    OpenerFolder place;
    ASSERT_TRUE(QDir().mkdir(place.path(QStringLiteral("docs"))));
    const std::string program = place.folder() + "docs";
    place.writeFile(QStringLiteral("Zeptora.cfg"),
                    QByteArray("Zeptora schedule\r\n0\r\n 09:00 AM    ,") + program.c_str() + ",0,\r\n");
    // Half a minute before the event, so that start-up finds it still ahead and DoTime() at
    // 09:00:01 finds it due.
    testsupport::FakeClock clock{{2026, 6, 19, 8, 59, 30}};
    formtest::QuietSound sound;
    formtest::NoClipboard clipboard;
    formtest::FakeHelp help;
    DesktopLauncher launcher({}, place.opener(3));
    TTimerForm form(clock, sound, clipboard, launcher, help, place.path({}));
    ASSERT_TRUE(form.TimeInit().isEmpty());

    clock.m_now = {2026, 6, 19, 9, 0, 1};
    form.DoTime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.errorBoxes().openBoxes().isEmpty(); }, 10000))
        << "no box for the program the opener could not open";
    EXPECT_EQ(form.errorBoxes().openBoxes().front()->text().toStdString(),
              "Cannot open the program \"" + program +
                  "\": the desktop could not open it (opener-3.sh ended with status 3).");
}
