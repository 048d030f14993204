#include "DesktopSession.h"
#include "SoundServer.h"

#include <QFileInfo>

#include <iostream>

// The real zeptora's sounds on a real sound server (a private PulseAudio with a null sink), counted
// by the streams the server played: the chime, wave events, the beep of a program event.

namespace {

using std::chrono::milliseconds;

const QString Beep = QStringLiteral("message");

} // namespace

class SoundE2E : public DesktopSession {
protected:
    void SetUp() override {
        DesktopSession::SetUp();
        ASSERT_TRUE(m_sound.start()) << "pulseaudio did not start";
        zeptoraEnvironment().insert(QStringLiteral("PULSE_SERVER"), m_sound.address());
    }

    void TearDown() override {
        if (HasFailure())
            std::cerr << "the sound server logged:\n" << m_sound.log().right(4000).toStdString() << '\n';
        DesktopSession::TearDown();
    }

    // Puts a copy of the chime into the start folder as name; returns its path as zeptora names it.
    QString putWave(const QString& name) {
        writeFile(name, readFile(QStringLiteral(ZEPTORA_CHIME)));
        return QFileInfo(path(name)).canonicalFilePath();
    }

    [[nodiscard]] QString streamsPlayed() const { return m_sound.streams().join(QLatin1Char(' ')); }

    SoundServer m_sound;
};

TEST_F(SoundE2E, TheChimeSoundsOnceAnHourEachWaveEventOnceAndAProgramEventBeepsOnce) {
    const QString chime = putWave(QStringLiteral("Zeptora.wav"));
    const QString ding = putWave(QStringLiteral("ding.wav"));
    const QString recorder = writeRecorder(QStringLiteral("rec.sh"));
    writeSchedule({eventLine(QStringLiteral(" 10:01 AM"), ding, {}),
                   eventLine(QStringLiteral(" 10:02 AM"), recorder, QStringLiteral("program"))},
                  true);
    startZeptora(QStringLiteral("@2026-06-19 09:59:50 x60"));

    // Two hours begin: 10:00 and 11:00.
    ASSERT_TRUE(waitFor([&] { return m_sound.played(chime) >= 3; }, milliseconds{150000}))
        << streamsPlayed().toStdString();
    // Nothing more until 12:00, a minute away from 11:01.
    EXPECT_TRUE(holdsFor([&] { return m_sound.streams().size() == 7; }, std::chrono::seconds{5}))
        << streamsPlayed().toStdString();
    struct Row {
        QString stream;
        int times;
    };
    // The chime is the beep and Zeptora.wav; a program event chimes before its program starts.
    for (const Row& row : {Row{Beep, 3}, Row{chime, 3}, Row{ding, 1}}) {
        SCOPED_TRACE(row.stream.toStdString());
        EXPECT_EQ(m_sound.played(row.stream), row.times) << streamsPlayed().toStdString();
    }
    EXPECT_EQ(recordedCalls(QStringLiteral("rec.sh")), QStringList{QStringLiteral("<program>")});
    const ProgramExit exit = stopZeptora();
    EXPECT_TRUE(exit.cleanAfterTerm()) << exit.describe().toStdString();
}

TEST_F(SoundE2E, AfterTheSoundServerRestartsTheNextSoundPlaysOnTheNewOne) {
    const QString ding = putWave(QStringLiteral("ding.wav"));
    writeSchedule({eventLine(QStringLiteral(" 09:00 AM"), ding, {}, 1)});
    startZeptora(QStringLiteral("@2026-06-19 08:59:50 x10"));
    ASSERT_TRUE(waitFor([&] { return m_sound.played(ding) >= 1; })) << streamsPlayed().toStdString();

    m_sound.stop();
    const int before = m_sound.played(ding);
    ASSERT_TRUE(m_sound.start());
    EXPECT_TRUE(waitFor([&] { return m_sound.played(ding) > before; })) << streamsPlayed().toStdString();
    const ProgramExit exit = stopZeptora();
    EXPECT_TRUE(exit.cleanAfterTerm()) << exit.describe().toStdString();
}
