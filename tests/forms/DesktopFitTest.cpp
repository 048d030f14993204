/*
 * Checks how windows with pixel-placed parts adapt to the font and the screen. The fitting tests
 * build a PlacedWindow, keep the designed geometry, call fitTextsToFont on the whole window and
 * compare the parts' edges, sizes and neighbours with the design; formtest::textsThatDoNotFit then
 * tells whether a text is still cut. The placement test gives plain widgets to placeOnScreen and
 * compares the resulting rectangle. Rows build fresh windows, so no geometry carries over from one
 * to the next. A QApplication must exist first, as Qt needs it for widgets.
 */
#include "DesktopFit.h"
#include "WindowFit.h"

#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zeptora;

namespace {

const QString LongCaption = QStringLiteral("A caption far too long for its place");

// A pixel-placed window as the designed forms are: 300 x 100, its parts at fixed places.
class PlacedWindow {
public:
    PlacedWindow() { m_window.setFixedSize(300, 100); }

    // The part becomes a child of m_window, which deletes it, so the returned pointer is good only
    // while the PlacedWindow lives. A QLineEdit ignores the text argument and stays empty: here
    // fields serve only as obstacles.
    template <typename Part> Part* add(const QRect& place, const QString& text = LongCaption) {
        auto* part = new Part(&m_window);
        if constexpr (!std::is_same_v<Part, QLineEdit>)
            part->setText(text);
        part->setGeometry(place);
        return part;
    }
    QWidget m_window;
};

} // namespace

TEST(FitTextsToFont, WidensEachCutTextTowardsAFreeSide) {
    struct Row {
        const char* name;
        // Returns the part under test; obstacles are added inside the builder and reached only
        // through the window.
        std::function<QWidget*(PlacedWindow&)> build; // the part whose text is cut
        // What stays where it was designed: the part's left edge, or its right one against a neighbour.
        bool keepsLeft;
    };
    const Row rows[] = {
        {"label, room on the right",
         [](PlacedWindow& w) {
             return w.add<QLabel>({10, 10, 20, 16});
         },
         true},
        {"push button, room on the right",
         [](PlacedWindow& w) {
             return w.add<QPushButton>({10, 10, 20, 25});
         },
         true},
        {"check box, room on the right",
         [](PlacedWindow& w) {
             return w.add<QCheckBox>({10, 10, 20, 17});
         },
         true},
        {"radio button, room on the right",
         [](PlacedWindow& w) {
             return w.add<QRadioButton>({10, 10, 20, 17});
         },
         true},
        {"label against a field on its right",
         [](PlacedWindow& w) {
             w.add<QLineEdit>({262, 10, 30, 21});
             // The label covers x 240 to 259 and the field starts at 262, which leaves two free
             // pixels on the right, too few for the text. It has to grow leftwards, with right()
             // still 259.
             return w.add<QLabel>({240, 10, 20, 16}, QStringLiteral("Program name:"));
         },
         false},
        {"label against the window's edge",
         [](PlacedWindow& w) {
             // 270 + 28 = 298, two pixels short of the window's width of 300, so again only the
             // left side has room.
             return w.add<QLabel>({270, 10, 28, 16}, QStringLiteral("Program name:"));
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlacedWindow placed;
        QWidget* part = row.build(placed);
        // A copy taken before the fitting; afterwards the part no longer knows its old place.
        const QRect designed = part->geometry();
        fitTextsToFont(&placed.m_window);
        EXPECT_GT(part->width(), designed.width());
        if (row.keepsLeft) {
            EXPECT_EQ(part->x(), designed.x());
        } else {
            EXPECT_EQ(part->geometry().right(), designed.right());
        }
        EXPECT_EQ(placed.m_window.size(), QSize(300, 100));
        // Wider than before is not yet wide enough: the empty list shows that the growth sufficed.
        EXPECT_EQ(formtest::textsThatDoNotFit(&placed.m_window), QStringList());
    }
}

// The button spans x 62 to 81 between fields ending at 59 and starting at 84, so neither side has
// room. If it grows by 100, the field after it moves to 184 and the window becomes 400 wide, which
// keeps the gaps of two pixels.
TEST(FitTextsToFont, APartWithNoRoomBesidePushesItsNeighboursAndTheWindowGrows) {
    PlacedWindow placed;
    placed.add<QLineEdit>({0, 10, 60, 21});
    auto* button = placed.add<QPushButton>({62, 10, 20, 25});
    auto* after = placed.add<QLineEdit>({84, 10, 214, 21});
    auto* below = placed.add<QLineEdit>({84, 60, 50, 21});
    fitTextsToFont(&placed.m_window);
    const int grown = button->width() - 20;
    // With no growth the position checks below would hold without anything having been pushed.
    ASSERT_GT(grown, 0);
    EXPECT_EQ(button->x(), 62);
    EXPECT_EQ(after->x(), 84 + grown);
    EXPECT_EQ(below->x(), 84); // not on the button's row
    EXPECT_EQ(placed.m_window.width(), 300 + grown);
    // A fixed size is an equal minimum and maximum, so widening the window has to move both.
    EXPECT_EQ(placed.m_window.minimumSize(), placed.m_window.maximumSize()); // still of fixed size
    EXPECT_EQ(formtest::textsThatDoNotFit(&placed.m_window), QStringList());
}

TEST(FitTextsToFont, GrowsEachPartToItsSizeHintInPlace) {
    struct Row {
        const char* name;
        std::function<QWidget*(PlacedWindow&)> build;
    };
    const Row rows[] = {
        {"label",
         [](PlacedWindow& w) {
             return w.add<QLabel>({10, 10, 20, 6});
         }},
        {"push button",
         [](PlacedWindow& w) {
             return w.add<QPushButton>({10, 10, 20, 8});
         }},
        {"check box",
         [](PlacedWindow& w) {
             return w.add<QCheckBox>({10, 10, 20, 6});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlacedWindow placed;
        QWidget* part = row.build(placed);
        // In this mode the height counts too: the rows start 6 or 8 pixels high, and the top left
        // corner stays at (10, 10) while the part grows right and down.
        fitTextsToFont(&placed.m_window, FitRoom::ToSizeHint);
        EXPECT_EQ(part->pos(), QPoint(10, 10));
        EXPECT_EQ(part->size(), part->sizeHint());
        EXPECT_EQ(formtest::textsThatDoNotFit(&placed.m_window), QStringList());
    }
    // A wrapping label keeps its width and takes the height of its lines.
    PlacedWindow placed;
    // Kept out of the table because a wrapping label's size hint chooses a width of its own, while
    // here 120 must stay and only the height follows from it.
    auto* wrapped = placed.add<QLabel>({10, 10, 120, 13});
    wrapped->setWordWrap(true);
    fitTextsToFont(&placed.m_window, FitRoom::ToSizeHint);
    EXPECT_EQ(wrapped->width(), 120);
    EXPECT_EQ(wrapped->height(), wrapped->heightForWidth(120));
    EXPECT_GT(wrapped->height(), 13);
}

TEST(FitTextsToFont, LeavesWhatShowsNoTextOfThisWindowAsDesigned) {
    for (const FitRoom room : {FitRoom::TowardsFreeSide, FitRoom::ToSizeHint}) {
        SCOPED_TRACE(room == FitRoom::ToSizeHint ? "to the size hint" : "towards a free side");
        PlacedWindow placed;
        auto* hidden = placed.add<QLabel>({10, 10, 20, 16});
        // The window is never shown, so none of its parts is visible; the explicit hide() is what
        // sets this label apart.
        hidden->hide();
        // Carries LongCaption like the hidden label, yet its 20 x 8 must stay in both modes.
        auto* arrow = placed.add<QToolButton>({10, 40, 20, 8});
        auto* blank = placed.add<QLabel>({10, 60, 3, 3}, QString());
        // A dialog is a window of its own although it is a child here, so a search through all
        // descendants would also reach its label.
        auto* dialog = new QDialog(&placed.m_window);
        auto* inDialog = new QLabel(LongCaption, dialog);
        inDialog->setGeometry(10, 10, 20, 16);
        fitTextsToFont(&placed.m_window, room);
        EXPECT_EQ(hidden->geometry(), QRect(10, 10, 20, 16));
        EXPECT_EQ(arrow->geometry(), QRect(10, 40, 20, 8));
        EXPECT_EQ(blank->geometry(), QRect(10, 60, 3, 3));
        EXPECT_EQ(inDialog->geometry(), QRect(10, 10, 20, 16));
    }
}

TEST(PlaceOnScreen, KeepsTheWholeWindowInsideTheScreen) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The available area need not start at (0, 0), so the rows are written relative to its
    // corners.
    const QRect area = screen->availableGeometry();
    struct Row {
        const char* name;
        QSize size;
        bool fixed;
        QPoint designed;
        QRect placed;
    };
    // bottomRight() is the last pixel inside the area, hence 199 and 99 for a 200 x 100 window: in
    // an area of 800 x 600 at the origin it moves from (799, 599) to (600, 500). The last row is
    // too wide to fit and may not shrink, so it starts at the left edge and runs over the right
    // one, its y unchanged.
    const Row rows[] = {
        {"fits where designed",
         {200, 100},
         true,
         area.topLeft() + QPoint(10, 20),
         {area.topLeft() + QPoint(10, 20), QSize(200, 100)}},
        {"off the right and the bottom",
         {200, 100},
         true,
         area.bottomRight(),
         {area.bottomRight() - QPoint(199, 99), QSize(200, 100)}},
        {"off the left and the top",
         {200, 100},
         false,
         area.topLeft() - QPoint(50, 50),
         {area.topLeft(), QSize(200, 100)}},
        {"larger than the screen shrinks", area.size() + QSize(100, 100), false, area.topLeft() + QPoint(5, 5), area},
        {"of fixed size keeps it",
         {area.width() + 100, 100},
         true,
         area.topLeft() + QPoint(5, 5),
         {area.topLeft() + QPoint(0, 5), QSize(area.width() + 100, 100)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget window;
        // setFixedSize forbids later shrinking, while resize leaves the size open to change; the
        // two oversized rows differ in just this.
        if (row.fixed)
            window.setFixedSize(row.size);
        else
            window.resize(row.size);
        placeOnScreen(&window, row.designed);
        EXPECT_EQ(window.geometry(), row.placed);
    }
}
