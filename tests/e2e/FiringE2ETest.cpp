/*
 * Runs the real program against a faked clock and checks, from outside, what it starts, shows and
 * leaves on disk. A test lays out files in the start folder, starts zeptora with the shared start
 * time, then polls recorder logs, message box windows or the clipboard until the expected effect
 * appears. Files must be written before the start, and exact comparisons come after a wait, since
 * firing is asynchronous. The parameterised tests at the end repeat one scenario over several
 * kinds of schedule that cannot be read. Tests end by stopping zeptora and checking that it ended
 * properly.
 */
#include "DesktopSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

// The real zeptora fires events on a real X display. The clock runs ten times fast from
// 08:59:05, so the tick that sees 09:00 comes about six seconds after start; ticks then fall
// near second 7 of each minute, far from its edges, whatever the start-up costs.

namespace {

// At ten times speed 09:00 is 55 faked seconds away, 5.5 real ones, and 09:03 is 235, so 23.5 real
// ones. Waits use the 30 second default timeout, so an event at 09:05 (35.5 seconds) would need a
// longer one.
const QString Start = QStringLiteral("@2026-06-19 08:59:05 x10");
// A regular expression for xdotool. The anchors keep out windows whose title merely contains the
// word.
const QString MessageBoxName = QStringLiteral("^Zeptora$");

} // namespace

// Adds the waits and the message box handling that the tests below share. It is also the base of
// the parameterised fixture further down.
class FiringE2E : public DesktopSession {
protected:
    // Asks the display afresh on each call, so it can be polled by waitFor() and holdsFor(). Only
    // mapped windows count.
    bool messageBoxShown() { return !findWindows(MessageBoxName).isEmpty(); }

    // Waits until the recorder name has written at least count lines.
    bool waitForCalls(const QString& name, int count) {
        // At least, not exactly: a surplus call also ends the wait, so tests compare the whole log
        // afterwards to catch it. False after the default timeout.
        return waitFor([&] { return recordedCalls(name).size() >= count; });
    }

    // The text of a message box, copied as a user copies it: a click into its text, Ctrl+A, Ctrl+C.
    QString boxText(const QString& box) {
        // The keys go to the focused window, so the box must have the focus first; --sync waits
        // until it has.
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
        const Geometry at = windowGeometry(box);
        constexpr int FirstLine = 17; // from the box's top, where its text starts
        // Aims at the horizontal middle of the first text line: a box at x 100, y 50 and 300 wide
        // is clicked at 250, 67.
        clickAt(at.x + at.width / 2, at.y + FirstLine, QStringLiteral("1"));
        pressKeys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
        QString text;
        // The copy reaches the clipboard some time after the key press, hence the polling. The
        // first text that is not empty is taken, so the clipboard should be empty beforehand.
        // After a timeout the result is an empty string, which makes the caller's comparison fail.
        waitFor([&] {
            text = clipboardText();
            return !text.isEmpty();
        });
        return text;
    }

    // Call it last: zeptora is gone afterwards. A SIGTERM death and an exit with code 0 both pass;
    // otherwise the message says how it ended.
    void expectCleanStop() {
        const ProgramExit exit = stopZeptora();
        EXPECT_TRUE(exit.cleanAfterTerm()) << exit.describe().toStdString();
    }
};

TEST_F(FiringE2E, StartsTheProgramWithTheDateInItsParameters) {
    const QString recorder = writeRecorder(QStringLiteral("rec.sh"));
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), recorder, QStringLiteral("report mm-dd-yy"))});
    startZeptora(Start);

    ASSERT_TRUE(waitForCalls(QStringLiteral("rec.sh"), 1));
    // The faked date, 2026-06-19, replaces mm-dd-yy, and the blank splits the text into two
    // arguments.
    EXPECT_EQ(recordedCalls(QStringLiteral("rec.sh")), QStringList{QStringLiteral("<report><06-19-26>")});
    EXPECT_FALSE(messageBoxShown());
    expectCleanStop();
}

TEST_F(FiringE2E, ParametersReachTheProgramAsWritten) {
    const QString recorder = writeRecorder(QStringLiteral("rec.sh"));
    // Without the C++ escapes the text is: Don't forget C:\path\file "two words" \"as\" written.
    // Plain quotes group words and vanish, an escaped quote stays as a character, and the
    // apostrophe and the other backslashes pass through untouched.
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), recorder,
                             QStringLiteral("Don't forget C:\\path\\file \"two words\" \\\"as\\\" written"))});
    startZeptora(Start);

    ASSERT_TRUE(waitForCalls(QStringLiteral("rec.sh"), 1));
    EXPECT_EQ(recordedCalls(QStringLiteral("rec.sh")),
              QStringList{QStringLiteral("<Don't><forget><C:\\path\\file><two words><\"as\"><written>")});
    expectCleanStop();
}

TEST_F(FiringE2E, DialerEventPutsTheNumberOnTheClipboardAndStartsTheDialer) {
    // "DIALER.EXE" without a folder is looked up on PATH: a recorder stands in for the dialer.
    const QString dialer = writeRecorderOnPath(QStringLiteral("DIALER.EXE"));
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), QStringLiteral("DIALER.EXE"), QStringLiteral("555-1234"))});
    startZeptora(Start);

    ASSERT_TRUE(waitForCalls(dialer, 1));
    // The number is also handed to the dialer, as its single argument.
    EXPECT_EQ(recordedCalls(dialer), QStringList{QStringLiteral("<555-1234>")});
    // The clipboard is zeptora's to serve while it runs.
    EXPECT_TRUE(waitFor([this] { return clipboardText() == QLatin1String("555-1234"); }))
        << clipboardText().toStdString();
    EXPECT_TRUE(zeptoraRunning());
    expectCleanStop();
}

TEST_F(FiringE2E, OneTimeEventFiresOnlyOnce) {
    const QString once = writeRecorder(QStringLiteral("once.sh"));
    const QString later = writeRecorder(QStringLiteral("later.sh"));
    // The later event proves that the ticks of 09:01, 09:02 and 09:03 have passed.
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), once, QStringLiteral("once")),
                   eventLine(QStringLiteral(" 09:03 AM"), later, QStringLiteral("later"))});
    startZeptora(Start);

    ASSERT_TRUE(waitForCalls(QStringLiteral("later.sh"), 1));
    // A second firing at a later tick would add another <once> line and break this comparison.
    EXPECT_EQ(recordedCalls(QStringLiteral("once.sh")), QStringList{QStringLiteral("<once>")});
    EXPECT_EQ(recordedCalls(QStringLiteral("later.sh")), QStringList{QStringLiteral("<later>")});
    expectCleanStop();
}

TEST_F(FiringE2E, MissingScheduleShowsNothingAndCreatesNoFile) {
    startZeptora(Start);
    // Without this wait the check below could pass merely because zeptora had not got far enough
    // to show anything.
    ASSERT_TRUE(waitForZeptoraOnDisplay()) << "zeptora did not connect to the display";
    // Five seconds are fifty on zeptora's clock: start-up and the first tick are long over.
    EXPECT_TRUE(holdsFor([this] { return zeptoraRunning() && !messageBoxShown(); }, std::chrono::seconds{5}));
    // Nothing, not even the lock that keeps a second Zeptora out, which lies outside the folder.
    EXPECT_EQ(startDirEntries(), QStringList());
    expectCleanStop();
    // Listed again after the end, so that a file written while shutting down is noticed too.
    EXPECT_EQ(startDirEntries(), QStringList());
}

TEST_F(FiringE2E, MalformedLinesAreEachReportedAndEveryOtherEventFires) {
    const QString before = writeRecorder(QStringLiteral("before.sh"));
    const QString after = writeRecorder(QStringLiteral("after.sh"));
    // The file is read in its own order: the event after the bad lines comes due first.
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), before, QStringLiteral("first")),
                   eventLine(QStringLiteral(" 09:02 AM"), before, QStringLiteral("second")),
                   eventLine(QStringLiteral("25:99"), before, QStringLiteral("bad")),
                   eventLine(QStringLiteral(" 09:01 AM"), after, QStringLiteral("after")),
                   eventLine(QStringLiteral(" 7:3O AM"), before, QStringLiteral("letter O"))});
    // Kept to prove at the end that zeptora did not rewrite the file, bad lines included.
    const QByteArray schedule = readFile(path(QStringLiteral("Zeptora.cfg")));
    startZeptora(Start);

    ASSERT_TRUE(waitFor([this] { return messageBoxShown(); })) << "no message box";
    const QStringList boxes = findWindows(MessageBoxName);
    const QString told = boxText(boxes.first());
    EXPECT_TRUE(told.contains(QLatin1String("line 5: '25:99    ' is not a valid time. The event is not scheduled")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QLatin1String("line 7: ' 7:3O AM    ' is not a valid time. The event is not scheduled")))
        << told.toStdString();
    // The second call comes at 09:02, the latest valid event, so the 09:01 one is due before it
    // and its log can be checked without a wait of its own.
    ASSERT_TRUE(waitForCalls(QStringLiteral("before.sh"), 2));
    EXPECT_EQ(recordedCalls(QStringLiteral("before.sh")),
              (QStringList{QStringLiteral("<first>"), QStringLiteral("<second>")}));
    EXPECT_EQ(recordedCalls(QStringLiteral("after.sh")), QStringList{QStringLiteral("<after>")});
    // The same window ids as before: the first box is still open and no further one has appeared.
    EXPECT_EQ(findWindows(MessageBoxName), boxes) << "the box stays until it is answered";
    EXPECT_EQ(readFile(path(QStringLiteral("Zeptora.cfg"))), schedule);
    expectCleanStop();
}

TEST_F(FiringE2E, TheStartRemovesOnlyWhatASaveCutShortLeft) {
    writeSchedule(
        {eventLine(QStringLiteral(" 09:00 AM"), writeRecorder(QStringLiteral("rec.sh")), QStringLiteral("x"))});
    // Near misses: they share the leading dot, the schedule's name or a six-character ending with
    // the leftovers below, but lack the .zeptora-save- part.
    const QStringList users = {QStringLiteral(".notes.txt.backup"), QStringLiteral(".Zeptora.cfg.before"),
                               QStringLiteral(".todo.txt.2025ab"), QStringLiteral(".Zeptora.cfg.a1B2c3")};
    for (const QString& name : users)
        writeFile(name, "the user's own");
    // One leftover belongs to the schedule and the other to a different file, so a clean-up that
    // looks only for the schedule's name fails the test.
    writeFile(QStringLiteral(".Zeptora.cfg.zeptora-save-Ab12Cd"), "cut short");
    writeFile(QStringLiteral(".6190900.txt.zeptora-save-x9Y8z7"), "cut short");
    startZeptora(Start);
    // A fired event shows that start-up is over, so the folder can be examined now.
    ASSERT_TRUE(waitForCalls(QStringLiteral("rec.sh"), 1));
    for (const QString& name : users)
        EXPECT_EQ(readFile(path(name)), "the user's own") << name.toStdString();
    const QStringList entries = startDirEntries();
    EXPECT_FALSE(entries.contains(QStringLiteral(".Zeptora.cfg.zeptora-save-Ab12Cd")))
        << entries.join(' ').toStdString();
    EXPECT_FALSE(entries.contains(QStringLiteral(".6190900.txt.zeptora-save-x9Y8z7")))
        << entries.join(' ').toStdString();
    expectCleanStop();
}

TEST_F(FiringE2E, AnEmptyLineWithEventsAfterItIsReportedAtStartUp) {
    const QString before = writeRecorder(QStringLiteral("before.sh"));
    writeFile(QStringLiteral("Zeptora.cfg"),
              "Zeptora schedule\r\n0\r\n" +
                  eventLine(QStringLiteral(" 09:00 AM"), before, QStringLiteral("first")).toUtf8() + "\r\n\r\n" +
                  eventLine(QStringLiteral(" 09:01 AM"), before, QStringLiteral("lost")).toUtf8() + "\r\n");
    const QByteArray schedule = readFile(path(QStringLiteral("Zeptora.cfg")));
    startZeptora(Start);

    ASSERT_TRUE(waitFor([this] { return messageBoxShown(); })) << "no message box";
    ASSERT_TRUE(waitForCalls(QStringLiteral("before.sh"), 1));
    EXPECT_EQ(recordedCalls(QStringLiteral("before.sh")), QStringList{QStringLiteral("<first>")});
    EXPECT_EQ(readFile(path(QStringLiteral("Zeptora.cfg"))), schedule);
    expectCleanStop();
}

TEST_F(FiringE2E, AMissingNoteAndAProgramThatCannotStartAreEachBoxed) {
    const QString recorder = writeRecorder(QStringLiteral("rec.sh"));
    // Four events fail in the same minute, each in its own way: a missing note, a program with a
    // full path, one looked up by name, and a note outside the start folder. The fifth, a minute
    // later, shows that the clock kept running.
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), {}, QStringLiteral("[gone.txt]")),
                   eventLine(QStringLiteral(" 09:00 AM"), QStringLiteral("/nonexistent/prog"), QStringLiteral("x")),
                   eventLine(QStringLiteral(" 09:00 AM"), QStringLiteral("nosuchprog"), QStringLiteral("x")),
                   eventLine(QStringLiteral(" 09:00 AM"), {}, QStringLiteral("[../up.txt]")),
                   eventLine(QStringLiteral(" 09:01 AM"), recorder, QStringLiteral("later"))});
    // The file really exists, one level above the start folder, so its box cannot be put down to a
    // missing file.
    writeFile(QStringLiteral("../up.txt"), "outside");
    startZeptora(Start);

    ASSERT_TRUE(waitForCalls(QStringLiteral("rec.sh"), 1));
    // One box for each: none waits for another, and the clock went on.
    EXPECT_TRUE(waitFor([this] { return findWindows(MessageBoxName).size() == 4; }))
        << findWindows(MessageBoxName).size();
    // Neither of the two note events may open a note window.
    EXPECT_TRUE(findWindows(QStringLiteral("^Timer Note$")).isEmpty());
    expectCleanStop();
}

// A schedule file that exists but cannot be read, and how to tell that it was left alone.
struct UnreadableSchedule {
    // Becomes the end of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // Creates the schedule at the full path cfg. It returns nothing because the ASSERT macros used
    // inside need a void function.
    std::function<void(const QString& cfg)> make;
    // Called once zeptora has ended; true when what make() created is still there as it was.
    std::function<bool(const QString& cfg)> unchanged;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it, failure output would show the parameter as raw bytes.
void PrintTo(const UnreadableSchedule& schedule, std::ostream* out) {
    *out << schedule.name;
}

// Combines the helpers above with GetParam(), which gives each test its row.
class UnreadableScheduleE2E : public FiringE2E, public ::testing::WithParamInterface<UnreadableSchedule> {};

TEST_P(UnreadableScheduleE2E, IsReportedAndLeftAsItWas) {
    const QString cfg = path(QStringLiteral("Zeptora.cfg"));
    GetParam().make(cfg);
    // Taken after make(), so the list already holds the schedule entry; any extra or missing name
    // later is zeptora's doing.
    const QStringList entries = startDirEntries();
    startZeptora(Start);

    // EXPECT rather than ASSERT: even without a box, the test goes on to check that the file was
    // left alone.
    EXPECT_TRUE(waitFor([this] { return messageBoxShown(); })) << "no message box";
    EXPECT_TRUE(zeptoraRunning());
    // Stopped before the checks, so that anything written on the way out counts as well.
    expectCleanStop();
    EXPECT_TRUE(GetParam().unchanged(cfg));
    EXPECT_EQ(startDirEntries(), entries);
}

namespace {

// A free function because the lambdas below have no fixture whose writeFile() they could call. The
// file is flushed and closed when out goes out of scope.
void writeBytes(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

const QByteArray Kept = QByteArrayLiteral("kept\r\n");

// Runs when GoogleTest registers the tests, before any start folder exists. Rows therefore carry
// functions that act later, inside the test, on the path they are given.
std::vector<UnreadableSchedule> unreadableSchedules() {
    std::vector<UnreadableSchedule> cases = {
        {"Directory",
         [](const QString& cfg) {
             ASSERT_TRUE(QDir().mkdir(cfg));
             // Something inside the folder shows whether its content survived, not just the folder
             // itself.
             writeBytes(cfg + QStringLiteral("/inside.txt"), Kept);
         },
         [](const QString& cfg) {
             return QFileInfo(cfg).isDir() &&
                    QDir(cfg).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) ==
                        QStringList{QStringLiteral("inside.txt")} &&
                    DesktopSession::readFile(cfg + QStringLiteral("/inside.txt")) == Kept;
         }},
        {"DanglingLink",
         [](const QString& cfg) { ASSERT_TRUE(QFile::link(QStringLiteral("nowhere/Zeptora.cfg"), cfg)); },
         [](const QString& cfg) {
             // symLinkTarget() gives an absolute path, so only its end is compared. The last
             // condition fails if something was created through the link.
             return QFileInfo(cfg).isSymLink() &&
                    QFileInfo(cfg).symLinkTarget().endsWith(QLatin1String("nowhere/Zeptora.cfg")) &&
                    !QFileInfo::exists(QFileInfo(cfg).symLinkTarget());
         }},
        // Opening a FIFO would wait for a writer for good; reading /dev/zero would never end.
        {"Fifo", [](const QString& cfg) { ASSERT_EQ(::mkfifo(QFile::encodeName(cfg).constData(), 0600), 0); },
         [](const QString& cfg) {
             // lstat() looks at the entry itself without opening it or following a link, so the
             // check cannot block on the FIFO.
             struct stat status {};
             return ::lstat(QFile::encodeName(cfg).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
         }},
        {"LinkToDevZero", [](const QString& cfg) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), cfg)); },
         [](const QString& cfg) { return QFileInfo(cfg).symLinkTarget() == QLatin1String("/dev/zero"); }},
    };
    // Root reads a file whatever its mode says.
    if (::geteuid() != 0)
        cases.push_back({"NoReadPermission",
                         [](const QString& cfg) {
                             writeBytes(cfg, Kept);
                             ASSERT_TRUE(QFile::setPermissions(cfg, QFileDevice::WriteOwner));
                         },
                         [](const QString& cfg) {
                             // With this mode the content cannot be read back, so the size is
                             // compared instead: 6 bytes, four letters plus CR LF.
                             return QFile::permissions(cfg) == QFileDevice::WriteOwner &&
                                    QFileInfo(cfg).size() == Kept.size();
                         }});
    return cases;
}

} // namespace

// Each row becomes a test of its own, ending in its name, such as IsReportedAndLeftAsItWas/Fifo.
INSTANTIATE_TEST_SUITE_P(E2E, UnreadableScheduleE2E, ::testing::ValuesIn(unreadableSchedules()),
                         [](const ::testing::TestParamInfo<UnreadableSchedule>& row) { return row.param.name; });
