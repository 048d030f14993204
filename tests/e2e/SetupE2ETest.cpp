#include "DesktopSession.h"

#include <QDir>

// The setup dialog of the real zeptora, driven as a user drives it: a double click on the
// notification icon, the mouse on the dialog's tabs and fields, typing with the keyboard.

namespace {

// Places within the dialog, from its layout: the window has no frame on this bare display.
struct Spot {
    int x;
    int y;
};
constexpr Spot RunTab{190, 24};
constexpr Spot NoteTab{240, 24};
constexpr Spot ProgramField{300, 53};
constexpr Spot ParametersField{300, 107};
constexpr Spot NoteField{220, 60};
constexpr Spot PickerMinutes{223, 168}; // the minute digits of the time picker
constexpr Spot AddButton{126, 30};
constexpr Spot CloseButton{126, 202};

const QString SetupWindow = QStringLiteral("^Zeptora Setup for ");

} // namespace

class SetupE2E : public DesktopSession {
protected:
    void clickAt(const Geometry& window, Spot spot, int count = 1) {
        xdotool({QStringLiteral("mousemove"), QString::number(window.x + spot.x), QString::number(window.y + spot.y),
                 QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count), QStringLiteral("--delay"),
                 QStringLiteral("80"), QStringLiteral("1")});
    }
    void type(const QString& text) {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }
    void key(const QString& name) { xdotool({QStringLiteral("key"), name}); }

    // Waits for the notification icon and returns its window.
    QString waitForIcon() {
        QStringList icons;
        EXPECT_TRUE(waitFor([&] {
            icons = findWindowsByClass(QStringLiteral("zeptora"));
            return !icons.isEmpty();
        })) << "no notification icon";
        return icons.isEmpty() ? QString() : icons.first();
    }

    // Double-clicks the notification icon and returns the setup dialog's window.
    QString openSetup() {
        const QString iconWindow = waitForIcon();
        if (iconWindow.isEmpty())
            return {};
        const Geometry icon = windowGeometry(iconWindow);
        clickAt(icon, {icon.width / 2, icon.height / 2}, 2);
        QStringList dialogs;
        EXPECT_TRUE(waitFor([&] {
            dialogs = findWindows(SetupWindow);
            return !dialogs.isEmpty();
        })) << "the setup dialog did not open";
        return dialogs.isEmpty() ? QString() : dialogs.first();
    }
};

TEST_F(SetupE2E, AnEventAddedWithANoteIsSavedAndFiresAtItsMinute) {
    startTrayHost();
    const QString recorder = writeRecorder(QStringLiteral("rec.sh"));
    writeSchedule({});
    // An empty schedule opens in New mode with the time at 08:58; the event is set for 08:59.
    startZeptora(QStringLiteral("@2026-06-19 08:58:10"));
    const QString dialog = openSetup();
    ASSERT_FALSE(dialog.isEmpty());
    const Geometry window = windowGeometry(dialog);
    EXPECT_EQ(window.width, 455);
    EXPECT_EQ(window.height, 217);
    screenshot(QStringLiteral(E2E_ARTIFACT_DIR "/setup-new.png"), dialog);

    clickAt(window, RunTab);
    clickAt(window, ProgramField);
    type(recorder);
    clickAt(window, ParametersField);
    type(QStringLiteral("fired"));
    clickAt(window, NoteTab);
    clickAt(window, NoteField);
    type(QStringLiteral("Take the pills"));
    clickAt(window, PickerMinutes);
    key(QStringLiteral("Up"));
    clickAt(window, AddButton);

    const QByteArray line = " 08:59 AM    ," + recorder.toUtf8() + ",0,fired[6190859.txt]";
    ASSERT_TRUE(waitFor([&] { return readFile(path(QStringLiteral("Zeptora.cfg"))).contains(line); }))
        << readFile(path(QStringLiteral("Zeptora.cfg"))).toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("Zeptora.cfg"))), "Zeptora schedule\r\n0\r\n" + line + "\r\n");
    EXPECT_EQ(readFile(path(QStringLiteral("6190859.txt"))), "Take the pills");

    clickAt(window, CloseButton);
    EXPECT_TRUE(waitFor([&] { return findWindows(SetupWindow).isEmpty(); })) << "the dialog did not close";

    // The event fires in its minute, at the tick that falls in 08:59.
    ASSERT_TRUE(
        waitFor([&] { return !recordedCalls(QStringLiteral("rec.sh")).isEmpty(); }, std::chrono::milliseconds{120000}));
    EXPECT_EQ(recordedCalls(QStringLiteral("rec.sh")), QStringList{QStringLiteral("<fired>")});
}

TEST_F(SetupE2E, TheIconsMenuKeepsWorkingWhileTheDialogIsOpen) {
    startTrayHost();
    writeSchedule({});
    startZeptora(QStringLiteral("@2026-06-19 08:58:10"));
    const QString icon = waitForIcon();
    const QString dialog = openSetup();
    ASSERT_FALSE(dialog.isEmpty());

    const Geometry place = windowGeometry(icon);
    xdotool({QStringLiteral("mousemove"), QString::number(place.x + place.width / 2),
             QString::number(place.y + place.height / 2), QStringLiteral("click"), QStringLiteral("3")});
    const auto menus = [&] {
        QStringList others = findWindowsByClass(QStringLiteral("zeptora"));
        others.removeAll(icon);
        others.removeAll(dialog);
        return others;
    };
    EXPECT_TRUE(waitFor([&] { return !menus().isEmpty(); })) << "the icon's menu did not open";
}
