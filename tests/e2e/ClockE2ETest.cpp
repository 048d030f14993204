#include "DesktopSession.h"
#include "SoundServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

// The real zeptora's clock over minutes and hours, run fast by libfaketime: events that share a
// minute, daylight-saving changes in Europe/Berlin, long runs, and what must never stop the clock.

namespace {

using std::chrono::milliseconds;

const QString MessageBoxName = QStringLiteral("^Zeptora$");
const QString Beep = QStringLiteral("message");
constexpr milliseconds LongRun{180000};

int entriesIn(const QString& folder) {
    return static_cast<int>(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// A process that has already ended has pid 0, and kill(0, …) would signal the whole test run.
bool signalProcess(qint64 pid, int signal) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), signal) == 0;
}

} // namespace

// Each recorder is given its own name as its one argument: a call without arguments would
// record an empty line, which recordedCalls() leaves out.
class ClockE2E : public DesktopSession {
protected:
    [[nodiscard]] int calls(const QString& recorder) const { return static_cast<int>(recordedCalls(recorder).size()); }

    bool waitForCalls(const QString& recorder, int count, milliseconds timeout = DefaultTimeout) {
        return waitFor([&] { return calls(recorder) >= count; }, timeout);
    }

    void useTimeZone(const QString& zone) { zeptoraEnvironment().insert(QStringLiteral("TZ"), zone); }

    void expectCleanStop() {
        const ProgramExit exit = stopZeptora();
        EXPECT_TRUE(exit.cleanAfterTerm()) << exit.describe().toStdString();
    }
};

TEST_F(ClockE2E, BothEventsOfAMinuteFireWhenTheTickFallsLateInIt) {
    // At three times the pace the first tick, and with it every minute tick, falls in the last
    // two seconds of a minute: the extra tick for the second event lands in the next minute.
    const QString recorder = writeRecorder(QStringLiteral("rec.sh"));
    writeSchedule({eventLine(QStringLiteral(" 08:59 AM"), recorder, QStringLiteral("first")),
                   eventLine(QStringLiteral(" 08:59 AM"), recorder, QStringLiteral("second")),
                   eventLine(QStringLiteral(" 09:00 AM"), recorder, QStringLiteral("third"))});
    startZeptora(QStringLiteral("@2026-06-19 08:58:56 x3"));

    ASSERT_TRUE(waitForCalls(QStringLiteral("rec.sh"), 3, milliseconds{60000}))
        << recordedCalls(QStringLiteral("rec.sh")).join(QLatin1Char(' ')).toStdString();
    // Each runs two seconds after the last, too close to tell their records' order for sure.
    QStringList fired = recordedCalls(QStringLiteral("rec.sh"));
    fired.sort();
    EXPECT_EQ(fired, (QStringList{QStringLiteral("<first>"), QStringLiteral("<second>"), QStringLiteral("<third>")}));
    expectCleanStop();
}

TEST_F(ClockE2E, TwoEveryMinuteEventsAtOneTimeBothFireForHalfAnHour) {
    writeSchedule(
        {eventLine(QStringLiteral(" 09:00 AM"), writeRecorder(QStringLiteral("a.sh")), QStringLiteral("a"), 1),
         eventLine(QStringLiteral(" 09:00 AM"), writeRecorder(QStringLiteral("b.sh")), QStringLiteral("b"), 1)});
    // The first tick, and the minute tick's phase, land late in the minute, so that each minute's
    // extra tick for the second event falls into the next.
    startZeptora(QStringLiteral("@2026-06-19 08:58:55 x60"));

    ASSERT_TRUE(waitForCalls(QStringLiteral("a.sh"), 30, LongRun)) << calls(QStringLiteral("a.sh"));
    EXPECT_TRUE(waitFor([this] { return calls(QStringLiteral("b.sh")) >= 29; }))
        << "a: " << calls(QStringLiteral("a.sh")) << ", b: " << calls(QStringLiteral("b.sh"));
    EXPECT_LE(std::abs(calls(QStringLiteral("a.sh")) - calls(QStringLiteral("b.sh"))), 1);
    expectCleanStop();
}

TEST_F(ClockE2E, WhenDaylightSavingStartsTheSkippedHoursEventsFireOnceAndRepeatsGoOn) {
    // 2026-03-29 in Berlin: 02:00 CET is followed by 03:00 CEST.
    useTimeZone(QStringLiteral("Europe/Berlin"));
    writeSchedule(
        {eventLine(QStringLiteral(" 01:55 AM"), writeRecorder(QStringLiteral("five.sh")), QStringLiteral("five"), 5),
         eventLine(QStringLiteral(" 02:30 AM"), writeRecorder(QStringLiteral("skipped.sh")), QStringLiteral("skipped")),
         eventLine(QStringLiteral(" 03:10 AM"), writeRecorder(QStringLiteral("after.sh")), QStringLiteral("after"))});
    startZeptora(QStringLiteral("@2026-03-29 01:54:00 x30"));

    ASSERT_TRUE(waitForCalls(QStringLiteral("after.sh"), 1, LongRun));
    // 01:55; 02:00 once, made up at 03:00; 03:05; 03:10.
    EXPECT_TRUE(waitForCalls(QStringLiteral("five.sh"), 4));
    EXPECT_EQ(calls(QStringLiteral("five.sh")), 4);
    EXPECT_EQ(calls(QStringLiteral("skipped.sh")), 1);
    expectCleanStop();
}

TEST_F(ClockE2E, AfterTheClockJumpsForwardTheMissedEventsFireOnceAndRepeatsGoOn) {
    // The clock as a sleeping laptop sees it: three hours pass at once. The jump is made through
    // libfaketime's timestamp file, read again at every look at the clock.
    const QString clockFile = path(QStringLiteral("clock"));
    writeFile(QStringLiteral("clock"), "@2026-06-19 08:59:30 x10\n");
    zeptoraEnvironment().insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FAKETIME_LIBRARY));
    zeptoraEnvironment().insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), clockFile);
    zeptoraEnvironment().insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
    writeSchedule(
        {eventLine(QStringLiteral(" 09:00 AM"), writeRecorder(QStringLiteral("five.sh")), QStringLiteral("five"), 5),
         eventLine(QStringLiteral(" 10:00 AM"), writeRecorder(QStringLiteral("once.sh")), QStringLiteral("once")),
         eventLine(QStringLiteral(" 11:00 AM"), writeRecorder(QStringLiteral("daily.sh")), QStringLiteral("daily"),
                   1440)});
    startZeptora();
    ASSERT_TRUE(waitForCalls(QStringLiteral("five.sh"), 1));

    writeFile(QStringLiteral("clock"), "@2026-06-19 12:00:30 x10\n");
    // The next tick sees the jump: the three missed events fire once each.
    // They start together, so their records may come in any order.
    ASSERT_TRUE(waitForCalls(QStringLiteral("daily.sh"), 1));
    EXPECT_TRUE(waitForCalls(QStringLiteral("once.sh"), 1));
    EXPECT_TRUE(waitForCalls(QStringLiteral("five.sh"), 2));
    EXPECT_EQ(calls(QStringLiteral("five.sh")), 2);
    // The five-minute repeat goes on from its first time after now, 12:05.
    EXPECT_TRUE(waitForCalls(QStringLiteral("five.sh"), 3, milliseconds{60000}));
    EXPECT_EQ(calls(QStringLiteral("once.sh")), 1);
    EXPECT_EQ(calls(QStringLiteral("daily.sh")), 1);
    expectCleanStop();
}

TEST_F(ClockE2E, WhenDaylightSavingEndsADailyEventFiresOnlyOnceInTheRepeatedHour) {
    // 2026-10-25 in Berlin: 03:00 CEST is followed by 02:00 CET, and 02:01 comes twice.
    useTimeZone(QStringLiteral("Europe/Berlin"));
    writeSchedule(
        {eventLine(QStringLiteral(" 02:01 AM"), writeRecorder(QStringLiteral("daily.sh")), QStringLiteral("daily"),
                   1440),
         eventLine(QStringLiteral(" 03:00 AM"), writeRecorder(QStringLiteral("after.sh")), QStringLiteral("after"))});
    startZeptora(QStringLiteral("@2026-10-25 01:58:00 x150"));

    ASSERT_TRUE(waitForCalls(QStringLiteral("after.sh"), 1, LongRun));
    EXPECT_EQ(calls(QStringLiteral("daily.sh")), 1);
    expectCleanStop();
}

TEST_F(ClockE2E, WhenDaylightSavingEndsAQuarterHourlySeriesGoesOnThroughTheRepeatedHour) {
    // 2026-10-25 in Berlin: 02:45 CEST, then 02:00 CET a quarter of an hour later; the one-time
    // event's 02:50 comes twice.
    useTimeZone(QStringLiteral("Europe/Berlin"));
    writeSchedule(
        {eventLine(QStringLiteral(" 02:00 AM"), writeRecorder(QStringLiteral("q.sh")), QStringLiteral("q"), 15),
         eventLine(QStringLiteral(" 02:50 AM"), writeRecorder(QStringLiteral("once.sh")), QStringLiteral("once")),
         eventLine(QStringLiteral(" 03:05 AM"), writeRecorder(QStringLiteral("after.sh")), QStringLiteral("after"))});
    startZeptora(QStringLiteral("@2026-10-25 01:58:00 x150"));

    ASSERT_TRUE(waitForCalls(QStringLiteral("after.sh"), 1, LongRun));
    // 02:00 to 02:45 summer time, 02:00 to 02:45 winter time, 03:00.
    EXPECT_EQ(calls(QStringLiteral("q.sh")), 9);
    EXPECT_EQ(calls(QStringLiteral("once.sh")), 1);
    expectCleanStop();
}

TEST_F(ClockE2E, ANewTimeZoneIsFollowedWithinAMinute) {
    // The desktop changes the zone by putting another /etc/localtime in place. Here zeptora runs in
    // a mount namespace of its own, where the zone files are bind-mounted over /etc/localtime (over
    // the file it links to, when it is a link): the machine's own zone stays as it is.
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/etc/localtime")));
    const QString utc = path(QStringLiteral("utc.zone"));
    const QString berlin = path(QStringLiteral("berlin.zone"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/zoneinfo/Etc/UTC"), utc));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"), berlin));
    // Without root, a user namespace of its own lets it mount.
    const bool root = ::geteuid() == 0;
    const QString launcher = path(QStringLiteral("own-zone.sh"));
    writeFile(QStringLiteral("own-zone.sh"), "#!/bin/sh\nexec unshare --mount --propagation private" +
                                                 QByteArray(root ? "" : " --map-root-user") +
                                                 " sh -c 'mount --bind \"$0\" /etc/localtime && exec \"$1\"' '" +
                                                 QFile::encodeName(utc) + "' '" + ZEPTORA_BINARY + "'\n");
    ASSERT_TRUE(
        QFile::setPermissions(launcher, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    setZeptoraProgram(launcher);
    zeptoraEnvironment().remove(QStringLiteral("TZ"));
    writeSchedule(
        {eventLine(QStringLiteral("12:40 PM"), writeRecorder(QStringLiteral("utc.sh")), QStringLiteral("utc")),
         eventLine(QStringLiteral("02:41 PM"), writeRecorder(QStringLiteral("berlin.sh")), QStringLiteral("berlin"))});
    startZeptora(QStringLiteral("@2026-06-19 12:39:30 x10"));
    ASSERT_TRUE(waitForCalls(QStringLiteral("utc.sh"), 1));

    // 12:40 UTC becomes 14:40 in Berlin: the event of 14:41 fires within a minute, not two hours later.
    QStringList enter{QStringLiteral("--target"), QString::number(zeptoraPid()), QStringLiteral("--mount")};
    if (!root)
        enter << QStringLiteral("--user") << QStringLiteral("--preserve-credentials");
    enter << QStringLiteral("mount") << QStringLiteral("--bind") << berlin << QStringLiteral("/etc/localtime");
    const ToolResult mounted = runTool(QStringLiteral("nsenter"), enter);
    ASSERT_TRUE(mounted.ok()) << mounted.err.toStdString();
    EXPECT_TRUE(waitForCalls(QStringLiteral("berlin.sh"), 1, milliseconds{15000}));
    expectCleanStop();
}

TEST_F(ClockE2E, DescriptorsAndThreadsStayFlatOverAHundredFirings) {
    // A program event every minute on a real sound server: each firing chimes and starts a program.
    SoundServer sound;
    ASSERT_TRUE(sound.start()) << "pulseaudio did not start";
    zeptoraEnvironment().insert(QStringLiteral("PULSE_SERVER"), sound.address());
    writeFile(QStringLiteral("Zeptora.wav"), readFile(QStringLiteral(ZEPTORA_CHIME)));
    writeSchedule(
        {eventLine(QStringLiteral(" 09:00 AM"), writeRecorder(QStringLiteral("rec.sh")), QStringLiteral("rec"), 1)});
    startZeptora(QStringLiteral("@2026-06-19 08:59:30 x120"));
    ASSERT_TRUE(waitForZeptoraOnDisplay());
    const QString proc = QStringLiteral("/proc/%1").arg(zeptoraPid());
    // A leak of one descriptor a firing runs out of these long before the hundredth.
    ASSERT_TRUE(runTool(QStringLiteral("prlimit"),
                        {QStringLiteral("--pid"), QString::number(zeptoraPid()), QStringLiteral("--nofile=64:64")})
                    .ok());

    struct Sample {
        int fired;
        int descriptors;
        int threads;
    };
    std::vector<Sample> samples;
    EXPECT_TRUE(waitFor(
        [&] {
            samples.push_back({calls(QStringLiteral("rec.sh")), entriesIn(proc + QStringLiteral("/fd")),
                               entriesIn(proc + QStringLiteral("/task"))});
            return samples.back().fired >= 100;
        },
        LongRun))
        << "fired " << calls(QStringLiteral("rec.sh")) << " times";
    EXPECT_GE(sound.played(Beep), 100);
    // What stays between firings is the fewest a stretch of them shows: a firing under way holds
    // a thread or a descriptor for a moment, which some samples catch and others do not. A leak
    // stays, one more each firing; one that comes once (a cache opened late) is none.
    const auto fewest = [&](int from, int to, int Sample::*field) {
        int lowest = std::numeric_limits<int>::max();
        for (const Sample& sample : samples)
            if (sample.fired >= from && sample.fired <= to)
                lowest = std::min(lowest, sample.*field);
        return lowest;
    };
    EXPECT_LE(fewest(80, 100, &Sample::descriptors), fewest(5, 25, &Sample::descriptors) + 1);
    EXPECT_LE(fewest(80, 100, &Sample::threads), fewest(5, 25, &Sample::threads) + 1);
    expectCleanStop();
}

TEST_F(ClockE2E, ARepeatingErrorShowsOneBoxAndTheClockGoesOn) {
    // A note reference that names a folder cannot be shown, every minute.
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("note.txt"))));
    writeSchedule(
        {eventLine(QStringLiteral(" 09:00 AM"), {}, QStringLiteral("[note.txt]"), 1),
         eventLine(QStringLiteral(" 09:00 AM"), writeRecorder(QStringLiteral("rec.sh")), QStringLiteral("rec"), 1)});
    startZeptora(QStringLiteral("@2026-06-19 08:59:30 x20"));

    ASSERT_TRUE(waitForCalls(QStringLiteral("rec.sh"), 6, milliseconds{90000}));
    EXPECT_EQ(findWindows(MessageBoxName).size(), 1);
    expectCleanStop();
}

TEST_F(ClockE2E, AFifoAsANoteIsReportedAndLaterEventsStillFire) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("note.txt"))).constData(), 0600), 0);
    writeSchedule(
        {eventLine(QStringLiteral(" 09:00 AM"), {}, QStringLiteral("[note.txt]")),
         eventLine(QStringLiteral(" 09:01 AM"), writeRecorder(QStringLiteral("rec.sh")), QStringLiteral("rec"))});
    startZeptora(QStringLiteral("@2026-06-19 08:59:05 x10"));

    ASSERT_TRUE(waitForCalls(QStringLiteral("rec.sh"), 1));
    EXPECT_EQ(findWindows(MessageBoxName).size(), 1);
    expectCleanStop();
}

// A running Zeptora that answers on the session bus opens its setup dialog for a second start (DesktopHostsE2ETest);
// one that does not answer, stopped here, leaves the second to say that it runs.
TEST_F(ClockE2E, ASecondZeptoraInTheFolderSaysSoAndEndsAndACrashLeavesNoStuckLock) {
    const QString recorder = writeRecorder(QStringLiteral("rec.sh"));
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), recorder, QStringLiteral("fired"))});
    startSessionBus();
    startZeptora();
    ASSERT_TRUE(waitForZeptoraOnDisplay());
    ASSERT_TRUE(signalProcess(zeptoraPid(), SIGSTOP));

    QProcess second;
    second.setProcessEnvironment(zeptoraEnvironment());
    second.setWorkingDirectory(startDir());
    second.start(QStringLiteral(ZEPTORA_BINARY), {});
    ASSERT_TRUE(second.waitForStarted());
    QByteArray said;
    EXPECT_TRUE(waitFor([&] {
        said += second.readAllStandardError();
        return said.contains("Zeptora is already running in");
    })) << said.toStdString();
    EXPECT_TRUE(waitFor([this] { return findWindows(MessageBoxName).size() == 1; })) << "no message box";
    // It ends when its box is answered, or when it is asked to stop.
    EXPECT_TRUE(signalProcess(second.processId(), SIGTERM));
    EXPECT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    ASSERT_TRUE(signalProcess(zeptoraPid(), SIGCONT));
    EXPECT_TRUE(zeptoraRunning());

    // A run that crashed leaves its lock behind; the next start takes it over.
    ASSERT_TRUE(signalProcess(zeptoraPid(), SIGKILL));
    ASSERT_TRUE(waitFor([this] { return !zeptoraRunning(); }));
    const QDir runtime(zeptoraEnvironment().value(QStringLiteral("XDG_RUNTIME_DIR")));
    ASSERT_EQ(runtime.entryList({QStringLiteral("zeptora-*.lock")}, QDir::Files).size(), 1);
    stopZeptora();
    startZeptora();
    ASSERT_TRUE(waitForZeptoraOnDisplay());
    EXPECT_TRUE(holdsFor([this] { return zeptoraRunning() && findWindows(MessageBoxName).isEmpty(); },
                         std::chrono::seconds{3}));
    expectCleanStop();
}

TEST_F(ClockE2E, ARepeatingEventContinuesItsSeriesAfterALateStart) {
    // 09:10 every 15 minutes, and Zeptora started at 09:39: next at 09:40, then 09:55.
    const QString recorder = writeRecorder(QStringLiteral("rec.sh"));
    writeSchedule({eventLine(QStringLiteral(" 09:10 AM"), recorder, QStringLiteral("series"), 15)});
    startZeptora(QStringLiteral("@2026-06-19 09:39:30 x60"));

    ASSERT_TRUE(waitForCalls(QStringLiteral("rec.sh"), 2, milliseconds{60000})) << calls(QStringLiteral("rec.sh"));
    expectCleanStop();
}

TEST_F(ClockE2E, AnEventFiresWithinTwoSecondsOfItsMinute) {
    // A clock set off the real one by an offset, which the programs zeptora starts share: the recorder
    // writes the time it was called at. Zeptora starts at second 45, so its own ticks fall at second 47.
    const QString stamp = path(QStringLiteral("stamp.sh"));
    writeFile(QStringLiteral("stamp.sh"), "#!/bin/sh\ndate +%H:%M:%S >> '" + stamp.toUtf8() + ".log'\n");
    ASSERT_TRUE(QFile::setPermissions(stamp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QDateTime start = QDateTime::currentDateTime();
    const QDateTime target(QDate(2026, 6, 19), QTime(8, 59, 45));
    writeSchedule(
        {eventLine(QStringLiteral(" 09:00 AM"), stamp, {}), eventLine(QStringLiteral(" 09:01 AM"), stamp, {})});
    const qint64 offset = start.secsTo(target);
    startZeptora((offset >= 0 ? QStringLiteral("+") : QString()) + QString::number(offset));

    ASSERT_TRUE(waitFor([&] { return recordedCalls(QStringLiteral("stamp.sh")).size() >= 2; }, milliseconds{150000}))
        << recordedCalls(QStringLiteral("stamp.sh")).join(QLatin1Char(' ')).toStdString();
    const QStringList stamps = recordedCalls(QStringLiteral("stamp.sh"));
    for (const QString& at : stamps) {
        SCOPED_TRACE(at.toStdString());
        const QTime time = QTime::fromString(at, QStringLiteral("HH:mm:ss"));
        ASSERT_TRUE(time.isValid());
        EXPECT_LE(time.second(), 2);
    }
    EXPECT_EQ(stamps.value(0).left(5), QLatin1String("09:00"));
    EXPECT_EQ(stamps.value(1).left(5), QLatin1String("09:01"));
    expectCleanStop();
}

TEST_F(ClockE2E, AFakedClockLeavesNothingInDevShmHoweverZeptoraEnds) {
    writeSchedule({});
    // Killed from outside: the harness sees it end by itself and clears up at the next start.
    startZeptora(QStringLiteral("@2026-06-19 08:59:30"));
    const qint64 killed = zeptoraPid();
    ASSERT_TRUE(waitFor([&] { return fakeClockFiles(killed).size() == 2; }))
        << fakeClockFiles(killed).join(' ').toStdString();
    ASSERT_TRUE(signalProcess(killed, SIGKILL));
    ASSERT_TRUE(waitFor([&] { return !zeptoraRunning(); }));
    EXPECT_EQ(fakeClockFiles(killed).size(), 2) << "libfaketime cleared up itself";

    // Stopped by SIGTERM, as every test stops it.
    startZeptora(QStringLiteral("@2026-06-19 08:59:30"));
    EXPECT_EQ(fakeClockFiles(killed), QStringList());
    const qint64 stopped = zeptoraPid();
    ASSERT_TRUE(waitFor([&] { return fakeClockFiles(stopped).size() == 2; }))
        << fakeClockFiles(stopped).join(' ').toStdString();
    expectCleanStop();
    EXPECT_EQ(fakeClockFiles(stopped), QStringList());
}
