/*
 * Tests a built Debian package by extracting it and examining what comes out, without installing
 * anything on the machine. SetUp fills m_package and m_root; the helpers then read control fields
 * from the package or files below the root, so a test can hold one against the other. Two small
 * parsers and a PNG header reader turn files into values to compare. Tests that need zeptora
 * running go through startWithIcon and wait for its icon to dock; the rest run command-line tools
 * and read files.
 */
#include "DesktopSession.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSize>
#include <QUrl>
#include <QXmlStreamReader>

#include <csignal>

// Zeptora as a user installs it: the Debian package of this build, unpacked into a root of its
// own, its menu entry checked and run as a desktop menu runs it, on a display with trayer; and the
// package as Debian's tools check it: lintian, the manual pages, the AppStream entry.

namespace {

// The time of day lies 55 seconds before 08:00 AM, when the mail test's schedule entry falls due,
// so a change to either needs a look at the other.
const QString Start = QStringLiteral("@2026-06-19 07:59:05 x10");
// Relative on purpose: installed() puts the unpacked root in front, and QTemporaryDir::filePath
// refuses absolute paths.
const QString MenuEntry = QStringLiteral("usr/share/applications/org.example.zeptora.desktop");

// The keys of a desktop entry's [Desktop Entry] group.
QMap<QString, QString> desktopEntryKeys(const QByteArray& text) {
    // A key that occurs twice keeps its last value. The value is all that follows the first "=",
    // so "Exec=a b=c" gives "a b=c" under "Exec".
    QMap<QString, QString> keys;
    // Turned off again by the next group header, so the Name or Exec of a "[Desktop Action ...]"
    // group cannot replace the main one.
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && !line.startsWith(QLatin1Char('#')) && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// The width and height in a PNG file's header; 0 x 0 when it is no PNG.
QSize pngSize(const QByteArray& bytes) {
    // A PNG starts with 8 signature bytes, then a 4-byte length and the type "IHDR" at 12; width
    // and height follow at 16 and 20, hence the 24 bytes needed. Anything else gives a default
    // QSize, which Qt sets to -1 by -1 and which equals none of the expected icon sizes.
    if (bytes.size() < 24 || !bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.mid(12, 4) != "IHDR")
        return {};
    // PNG numbers are big-endian: the bytes 0, 0, 1, 0 give 256. The casts matter where char is
    // signed, as a byte from 0x80 up would otherwise turn negative and spoil the bits above it.
    const auto number = [&bytes](int at) {
        return (static_cast<uchar>(bytes[at]) << 24) | (static_cast<uchar>(bytes[at + 1]) << 16) |
               (static_cast<uchar>(bytes[at + 2]) << 8) | static_cast<uchar>(bytes[at + 3]);
    };
    return {number(16), number(20)};
}

// What a software centre reads in an AppStream entry.
struct Metainfo {
    QString id;
    // The text of the launchable element, which the AppStream test expects to be the menu entry's
    // file name.
    QString launchable;
    QStringList releases;    // the versions, newest first
    QStringList screenshots; // their images' addresses
};

// Goes through the elements once, by name and without regard to nesting: a second id or launchable
// anywhere would replace the first, while releases and images are gathered in file order.
Metainfo readMetainfo(const QByteArray& xml) {
    Metainfo info;
    QXmlStreamReader reader(xml);
    // atEnd() is also true after a parse error, so broken XML ends the loop and yields what was
    // read up to there.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A view into the reader's own data, so it is compared before readElementText() moves the
        // reader on.
        const auto name = reader.name();
        if (name == QLatin1String("release"))
            info.releases.append(reader.attributes().value(QLatin1String("version")).toString());
        else if (name == QLatin1String("id"))
            info.id = reader.readElementText();
        else if (name == QLatin1String("launchable"))
            info.launchable = reader.readElementText();
        else if (name == QLatin1String("image"))
            info.screenshots.append(reader.readElementText());
    }
    return info;
}

} // namespace

// Gives each test its own unpacked copy of the package, so nothing a test leaves there reaches the
// next.
class InstallE2E : public DesktopSession {
protected:
    // A failed ASSERT here keeps GoogleTest from running the test body, so the tests can rely on a
    // package and an unpacked root.
    void SetUp() override {
        DesktopSession::SetUp();
        ASSERT_TRUE(m_root.isValid());
        const QStringList packages =
            QDir(QStringLiteral(E2E_PACKAGE_DIR)).entryList({QStringLiteral("zeptora_*.deb")}, QDir::Files);
        // With two packages, say one left by an earlier build, it would be open which one is
        // tested; with none, first() below would have nothing to return.
        ASSERT_EQ(packages.size(), 1) << "one package expected in " E2E_PACKAGE_DIR;
        m_package = QDir(QStringLiteral(E2E_PACKAGE_DIR)).filePath(packages.first());
        // "-x" extracts the file tree alone: no maintainer script runs and the machine's package
        // database stays untouched.
        const ToolResult unpacked =
            runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, m_root.path()});
        ASSERT_TRUE(unpacked.ok()) << unpacked.err.toStdString();
    }

    // A path in the unpacked package, as "usr/bin/zeptora".
    [[nodiscard]] QString installed(const QString& name) const { return m_root.filePath(name); }

    // The tool's exit code is not looked at, so callers see a failure just as text that does not
    // match, usually an empty one.
    [[nodiscard]] QString controlField(const QString& name) {
        return QString::fromUtf8(runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_package, name}).out)
            .trimmed();
    }

    [[nodiscard]] QMap<QString, QString> menuEntry() const { return desktopEntryKeys(readFile(installed(MenuEntry))); }

    // The program the menu entry runs, as a menu finds it: on PATH, which holds the installed bin.
    [[nodiscard]] QString menuProgram() const {
        // Exec is used whole, so it has to be a bare program name: an argument or a field code
        // such as %U would become part of the path, and the menu entry test would find no such
        // file.
        return installed(QStringLiteral("usr/bin/")) + menuEntry().value(QStringLiteral("Exec"));
    }

    // Starts the tray host and the program; true once zeptora's icon has docked.
    bool startWithIcon(const QString& program) {
        // The tray host goes first, so that it has been started before the program wants to dock
        // an icon. The program must be set before startZeptora, which is not told its path.
        startTrayHost();
        setZeptoraProgram(program);
        startZeptora(Start);
        return waitFor([this] { return !trayIconWindows().isEmpty(); });
    }

    // The target of a link in /proc/PID of zeptora, as "exe" or "cwd".
    [[nodiscard]] QString zeptoraProcessLink(const QString& link) const {
        // Needs zeptora still running: once the process is gone the link cannot be read and the
        // result is empty.
        return QFileInfo(QStringLiteral("/proc/%1/%2").arg(zeptoraPid()).arg(link)).symLinkTarget();
    }

    // Taken from the environment prepared for zeptora, which need not be the HOME of the test
    // process.
    [[nodiscard]] QString home() { return zeptoraEnvironment().value(QStringLiteral("HOME")); }

    // The X's become a unique suffix. The folder is deleted with the fixture object, thus after
    // TearDown.
    QTemporaryDir m_root{QDir::temp().filePath(QStringLiteral("zeptora-installed-XXXXXX"))};
    QString m_package;
};

TEST_F(InstallE2E, PackageNamesWhatZeptoraNeedsAtRunTime) {
    // Names are looked for as parts of the whole field, so version bounds do no harm and
    // "libqt6core6" is also found in "libqt6core6t64".
    const QString depends = controlField(QStringLiteral("Depends"));
    // libcanberra is opened only on the first sound, so no library scan finds it.
    // zptmail reads and builds messages through GMime.
    for (const char* library : {"libcanberra0", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libgmime-3.0-0"})
        EXPECT_TRUE(depends.contains(QLatin1String(library))) << library << " missing in " << depends.toStdString();
    EXPECT_EQ(controlField(QStringLiteral("Package")), QLatin1String("zeptora"));
    EXPECT_EQ(controlField(QStringLiteral("Section")), QLatin1String("utils"));
    EXPECT_TRUE(controlField(QStringLiteral("Maintainer")).contains(QLatin1Char('@')));
    EXPECT_FALSE(controlField(QStringLiteral("Description")).isEmpty());
}

TEST_F(InstallE2E, PackageHoldsTheProgramsTheirFilesTheIconsAndTheMenuEntry) {
    for (const char* program : {"usr/bin/zeptora", "usr/bin/zeptora-start", "usr/bin/zptmail"}) {
        const QFileInfo info(installed(QLatin1String(program)));
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << program;
    }
    for (const char* file :
         {"usr/share/zeptora/helpzpt.html", "usr/share/zeptora/Zeptora.wav",
          "usr/share/applications/org.example.zeptora.desktop", "usr/share/icons/hicolor/scalable/apps/zeptora.svg"})
        EXPECT_TRUE(QFileInfo(installed(QLatin1String(file))).isFile()) << file;
    // One arg() fills both marks: 32 gives "hicolor/32x32". The size in the PNG itself must agree
    // with its folder.
    for (const int size : {16, 32, 48}) {
        const QString icon = QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/zeptora.png").arg(size);
        EXPECT_EQ(pngSize(readFile(installed(icon))), QSize(size, size)) << icon.toStdString();
    }
    // Everything under /usr: nothing in /etc, so no autostart for every user of the machine.
    EXPECT_EQ(QDir(m_root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("usr")});
}

TEST_F(InstallE2E, MenuEntryIsValidAndNamesTheInstalledIconAndProgram) {
    // The validator can print warnings and hints and still exit with 0, so silence is required as
    // well.
    const ToolResult check = runTool(QStringLiteral("desktop-file-validate"), {installed(MenuEntry)});
    EXPECT_TRUE(check.ok() && check.out.isEmpty() && check.err.isEmpty())
        << check.exitCode << " " << check.out.toStdString() << check.err.toStdString();

    const QMap<QString, QString> entry = menuEntry();
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QLatin1String("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QLatin1String("Zeptora"));
    EXPECT_FALSE(entry.value(QStringLiteral("Comment")).isEmpty());
    // Split first, so that "Utility" has to be a whole category and not part of a longer name.
    EXPECT_TRUE(entry.value(QStringLiteral("Categories")).split(QLatin1Char(';')).contains(QLatin1String("Utility")));
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("usr/share/icons/hicolor/48x48/apps/%1.png")
                                        .arg(entry.value(QStringLiteral("Icon")))))
                    .isFile())
        << entry.value(QStringLiteral("Icon")).toStdString();
    const QFileInfo program(menuProgram());
    EXPECT_TRUE(program.isFile() && program.isExecutable()) << program.filePath().toStdString();
}

TEST_F(InstallE2E, MenuEntryStartsZeptoraInTheZeptoraFolderWithItsChime) {
    ASSERT_TRUE(startWithIcon(menuProgram())) << "no notification icon";
    // The kernel names the binary now running; for a shell script that would be its interpreter.
    // Links in /proc hold resolved paths, so these comparisons need a temporary folder and a HOME
    // that are not reached through symlinks.
    EXPECT_EQ(zeptoraProcessLink(QStringLiteral("exe")), installed(QStringLiteral("usr/bin/zeptora")));
    const QString folder = QDir(home()).filePath(QStringLiteral("Zeptora"));
    EXPECT_EQ(zeptoraProcessLink(QStringLiteral("cwd")), folder);
    EXPECT_TRUE(readFile(QDir(folder).filePath(QStringLiteral("Zeptora.wav"))) ==
                readFile(installed(QStringLiteral("usr/share/zeptora/Zeptora.wav"))))
        << "no chime in " << folder.toStdString();
    // The folder the menu started it in stays as it was.
    EXPECT_EQ(startDirEntries(), QStringList());
    const ProgramExit exit = stopZeptora();
    EXPECT_TRUE(exit.cleanAfterTerm()) << exit.describe().toStdString();
}

TEST_F(InstallE2E, HelpContentsOpensTheInstalledHelpPage) {
    // Put on PATH before zeptora starts, so the recorder is there when the menu item calls
    // xdg-open.
    const QString viewer = writeRecorderOnPath(QStringLiteral("xdg-open"));
    ASSERT_TRUE(startWithIcon(menuProgram())) << "no notification icon";
    const QStringList icons = trayIconWindows();
    const Geometry icon = windowGeometry(icons.first());
    // A right click on the icon's middle: at x 100 and width 24 it lands on 112.
    clickAt(icon.x + icon.width / 2, icon.y + icon.height / 2, QStringLiteral("3"));
    // More windows than icons are needed, so the icon cannot pass for the menu: with one icon, it
    // takes a second window of the class.
    ASSERT_TRUE(waitFor([&] { return findWindowsByClass(QStringLiteral("zeptora")).size() > icons.size(); }))
        << "no menu";
    pressKeys({QStringLiteral("h"), QStringLiteral("n")}); // "&Help", "Co&ntents"

    ASSERT_TRUE(waitFor([&] { return !recordedCalls(viewer).isEmpty(); })) << "no viewer started";
    // The list comparison demands exactly one call with this URL as its one argument. Both sides
    // use the encoded form, in case the path holds characters that a URL escapes.
    const QUrl page = QUrl::fromLocalFile(installed(QStringLiteral("usr/share/zeptora/helpzpt.html")));
    EXPECT_EQ(recordedCalls(viewer),
              QStringList{QLatin1Char('<') + page.toString(QUrl::FullyEncoded) + QLatin1Char('>')});
}

TEST_F(InstallE2E, MailEventStartsTheInstalledCompanion) {
    // Note and schedule are written before the start. The brackets in the entry name the note, so
    // the two file names must stay the same.
    writeFile(QStringLiteral("Note0001.txt"), "Call the office");
    writeSchedule({QStringLiteral(" 08:00 AM    ,ZPTMAIL.EXE,0,someone@example.org[Note0001.txt]")});
    ASSERT_TRUE(startWithIcon(installed(QStringLiteral("usr/bin/zeptora")))) << "no notification icon";
    // Holds the result of the latest search, so after the wait its first element is the window
    // found.
    QStringList windows;
    ASSERT_TRUE(waitFor([&] {
        // By the program's file name, whatever its window's title and class.
        windows = QString::fromUtf8(xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--classname"), QStringLiteral("^zptmail$")})
                                        .out)
                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return !windows.isEmpty();
    })) << "no zptmail window";
    const qint64 pid = xdotool({QStringLiteral("getwindowpid"), windows.first()}).out.trimmed().toLongLong();
    // Output that is no number converts to 0, and kill() with 0 would signal the whole process
    // group, this test included.
    ASSERT_GT(pid, 0);
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(),
              installed(QStringLiteral("usr/bin/zptmail")));
    ::kill(static_cast<pid_t>(pid), SIGTERM);
}

TEST_F(InstallE2E, LintianFindsNothingButOverridesThatSayWhy) {
    const ToolResult lintian = runTool(
        QStringLiteral("lintian"), {QStringLiteral("--display-info"), QStringLiteral("--show-overrides"), m_package},
        std::chrono::minutes{3});
    ASSERT_NE(lintian.exitCode, -1) << lintian.err.toStdString();
    const QStringList lines = QString::fromUtf8(lintian.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList tags;
    // Walks by index because an override is judged by the line before it. "N: why" followed by "O:
    // tag" passes; an "O:" that comes first, or right after another "O:", is added to the list.
    // Blank lines were dropped above, so they do not separate a reason from its override.
    for (qsizetype at = 0; at < lines.size(); ++at) {
        const QString& line = lines.at(at);
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")) ||
            line.startsWith(QLatin1String("I: ")))
            tags.append(line);
        // lintian prints an override's comment, its reason, in the "N:" lines above it.
        else if (line.startsWith(QLatin1String("O: ")) &&
                 (at == 0 || !lines.at(at - 1).startsWith(QLatin1String("N: "))))
            tags.append(line + QStringLiteral(" (no reason given)"));
    }
    // Compared as a list, so that a failure prints the offending lines themselves.
    EXPECT_EQ(tags, QStringList()) << lintian.out.toStdString();
    EXPECT_EQ(lintian.exitCode, 0) << lintian.out.toStdString() << lintian.err.toStdString();
}

TEST_F(InstallE2E, ChangelogBeginsWithThePackagesVersion) {
    const ToolResult changelog =
        runTool(QStringLiteral("gzip"),
                {QStringLiteral("-dc"), installed(QStringLiteral("usr/share/doc/zeptora/changelog.gz"))});
    ASSERT_TRUE(changelog.ok()) << changelog.err.toStdString();
    // The newest entry stands at the top of a Debian changelog. The closing parenthesis in the
    // pattern makes the version match in full: 1.2 does not pass for 1.2.1.
    const QString newest = QString::fromUtf8(changelog.out).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(newest.startsWith(QStringLiteral("zeptora (%1) ").arg(controlField(QStringLiteral("Version")))))
        << newest.toStdString();
    EXPECT_TRUE(readFile(installed(QStringLiteral("usr/share/doc/zeptora/copyright")))
                    .startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
}

TEST_F(InstallE2E, ManualPagesRenderWithoutWarningsAndSayWhatTheProgramsKeep) {
    const struct {
        const char* page;
        QStringList mentions;
    } pages[] = {
        {"zeptora",
         {QStringLiteral("Zeptora.cfg"), QStringLiteral("zeptora-KEY.lock"), QStringLiteral("ZptMail.cfg"),
          QStringLiteral("zeptora-start(1)")}},
        {"zptmail",
         {QStringLiteral("zptmail [RECIPIENTS,NOTE]"), QStringLiteral("ZptMail.cfg"), QStringLiteral("never stored")}},
        {"zeptora-start",
         {QStringLiteral("zeptora-start [FOLDER]"), QStringLiteral("~/Zeptora"), QStringLiteral("HOME")}},
    };
    // Ties the pages to the package: a page built with another version number fails.
    const QString footer = QStringLiteral("Zeptora %1").arg(controlField(QStringLiteral("Version")));
    for (const auto& row : pages) {
        SCOPED_TRACE(row.page);
        // As lintian reads them: man's warnings on, at 80 columns, in UTF-8.
        const ToolResult man =
            runTool(QStringLiteral("env"),
                    {QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("MANWIDTH=80"), QStringLiteral("man"),
                     QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                     QStringLiteral("--no-hyphenation"), QStringLiteral("--no-justification"), QStringLiteral("-l"),
                     installed(QStringLiteral("usr/share/man/man1/%1.1.gz").arg(row.page))});
        EXPECT_TRUE(man.ok()) << man.exitCode;
        // man may report formatting warnings and still succeed, so its error output must be empty
        // too.
        EXPECT_EQ(man.err, QByteArray());
        const QString text = QString::fromUtf8(man.out);
        // The line breaks on both sides demand a heading alone on an unindented line, so the same
        // word within the text does not count.
        for (const QString& heading :
             {QStringLiteral("NAME"), QStringLiteral("SYNOPSIS"), QStringLiteral("DESCRIPTION"),
              QStringLiteral("EXIT STATUS"), QStringLiteral("FILES"), QStringLiteral("SEE ALSO")})
            EXPECT_TRUE(text.contains(QLatin1Char('\n') + heading + QLatin1Char('\n'))) << heading.toStdString();
        // The words must stand unbroken on one line of the rendered page. Without justification no
        // extra blanks get between them, and without hyphenation no word is split, but rewording a
        // page can still move a phrase across a line end.
        for (const QString& words : row.mentions)
            EXPECT_TRUE(text.contains(words)) << words.toStdString();
        EXPECT_TRUE(text.contains(footer)) << text.toStdString();
    }
}

TEST_F(InstallE2E, AppStreamEntryIsValidAndLaunchesTheMenuEntry) {
    const QString file = installed(QStringLiteral("usr/share/metainfo/org.example.zeptora.metainfo.xml"));
    // "--no-net" keeps the validator from fetching the addresses in the entry, so the result does
    // not depend on a connection.
    const ToolResult check =
        runTool(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), file});
    EXPECT_TRUE(check.ok()) << check.out.toStdString() << check.err.toStdString();

    const Metainfo info = readMetainfo(readFile(file));
    EXPECT_EQ(info.id, QLatin1String("org.example.zeptora"));
    // Software centres find the menu entry by the id; the menu entry is the one the package installs.
    EXPECT_EQ(info.launchable, info.id + QStringLiteral(".desktop"));
    // The whole folder is compared, so a second desktop file in the package fails here.
    EXPECT_EQ(QDir(installed(QStringLiteral("usr/share/applications"))).entryList(QDir::Files),
              QStringList{info.launchable});
    // Stops the test here, since first() on an empty list is undefined.
    ASSERT_FALSE(info.releases.isEmpty());
    EXPECT_EQ(info.releases.first(), controlField(QStringLiteral("Version")));
    ASSERT_FALSE(info.screenshots.isEmpty());
    // The slash added below keeps out a host that merely begins with the homepage's letters. If
    // the field were missing, the prefix would be "/" alone and full web addresses would fail.
    const QString homepage = controlField(QStringLiteral("Homepage"));
    for (const QString& image : info.screenshots)
        EXPECT_TRUE(image.startsWith(homepage + QLatin1Char('/'))) << image.toStdString();
}

TEST_F(InstallE2E, StartWithoutHomeOrFolderSaysWhyAndEnds) {
    // "-u HOME" removes the variable and "HOME=" leaves it set but empty; the program must treat
    // the two alike.
    const struct {
        const char* home;
        QStringList env;
    } cases[] = {
        {"unset", {QStringLiteral("-u"), QStringLiteral("HOME")}},
        {"empty", {QStringLiteral("HOME=")}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.home);
        // env takes options and assignments up to the first other word, so row.env has to precede
        // the program. No folder is passed, which leaves HOME as what the program would go by.
        const ToolResult start =
            runTool(QStringLiteral("env"), row.env + QStringList{installed(QStringLiteral("usr/bin/zeptora-start"))});
        EXPECT_EQ(start.exitCode, 2);
        // Compared in full, so a reworded message has to be changed here as well.
        EXPECT_EQ(start.err, QByteArray("zeptora-start: HOME is not set, so there is no ~/Zeptora: name the folder, as "
                                        "in \"zeptora-start FOLDER\"\n"));
        EXPECT_EQ(start.out, QByteArray());
    }
}
