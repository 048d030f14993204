#include "WindowFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include <functional>

namespace formtest {

namespace {

// The text as it is drawn: "&&" is one ampersand, a single "&" marks the shortcut and takes no room.
QString shownText(QString text) {
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int advance(const QWidget* widget, const QString& text) {
    return widget->fontMetrics().horizontalAdvance(shownText(text));
}

QString describe(const QWidget* widget, const QString& text, int needed, int room) {
    return QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(widget->objectName(), text).arg(needed).arg(room);
}

// Where a button's style draws its caption (and its mark or icon).
QRect buttonContents(const QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = button->rect();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(button))
        contents = QStyle::SE_RadioButtonContents;
    return button->style()->subElementRect(contents, &option, button);
}

// The width a button's style gives its caption.
int buttonRoom(const QAbstractButton* button) {
    int room = buttonContents(button).width();
    if (!button->icon().isNull() && qobject_cast<const QPushButton*>(button))
        room -= button->iconSize().width() + 4;
    return room;
}

// Where a widget's text is drawn, in its parent's coordinates.
QRect textArea(const QWidget* widget, int needed) {
    const QRect box = widget->geometry();
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (!label || label->text().isEmpty())
        return box;
    const Qt::Alignment alignment = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    if (alignment & Qt::AlignRight)
        return QRect(box.right() + 1 - needed, box.top(), needed, box.height());
    if (alignment & Qt::AlignHCenter)
        return QRect(box.center().x() - needed / 2, box.top(), needed, box.height());
    return QRect(box.left(), box.top(), needed, box.height());
}

// A label's text that reaches into a sibling, as "Program" touching its edit would.
void checkNeighbours(const QWidget* widget, int needed, QStringList& faults) {
    const QWidget* parent = widget->parentWidget();
    if (!parent)
        return;
    // One pixel of air between a text and the next widget.
    const QRect drawn = textArea(widget, needed).adjusted(-1, 0, 1, 0);
    for (const QObject* child : parent->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (!sibling || sibling == widget || sibling->isWindow() || !sibling->isVisibleTo(parent))
            continue;
        if (sibling->geometry().intersects(drawn) && !sibling->geometry().contains(widget->geometry()))
            faults << QStringLiteral("%1's text runs into %2").arg(widget->objectName(), sibling->objectName());
    }
}

// Whether two siblings cover part of each other. A frame may lie wholly behind the parts it holds, and
// a part may sit on the top edge of a group or a tab widget, as a spin box on the line of the group's
// caption or a check box in the row of the tabs: it starts at or above their top.
bool overlap(const QWidget* one, const QWidget* other) {
    const QRect a = one->geometry();
    const QRect b = other->geometry();
    if (!a.intersects(b) || a.contains(b) || b.contains(a))
        return false;
    const auto onTopEdge = [](const QWidget* part, const QWidget* box) {
        return (box->inherits("QGroupBox") || box->inherits("QTabWidget")) && part->y() <= box->y();
    };
    return !onTopEdge(one, other) && !onTopEdge(other, one);
}

} // namespace

QStringList textsThatDoNotFit(const QWidget* window) {
    QStringList faults;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->window() != window || label->text().isEmpty() || label->isHidden())
            continue;
        if (label->wordWrap()) {
            const int lines = label->heightForWidth(label->width());
            if (lines > label->height())
                faults << QStringLiteral("%1's wrapped text needs %2 px in height, has %3")
                              .arg(label->objectName())
                              .arg(lines)
                              .arg(label->height());
            continue;
        }
        const int needed =
            label->textFormat() == Qt::RichText ? label->sizeHint().width() : advance(label, label->text());
        const int room = label->contentsRect().width() - 2 * label->margin() - qMax(label->indent(), 0);
        if (needed > room)
            faults << describe(label, label->text(), needed, room);
        checkNeighbours(label, needed, faults);
    }
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->window() != window || button->text().isEmpty() || button->isHidden() ||
            button->inherits("QToolButton"))
            continue;
        const int needed = advance(button, button->text());
        const int room = buttonRoom(button);
        if (needed > room)
            faults << describe(button, button->text(), needed, room);
        if (const int tall = button->fontMetrics().height(); tall > buttonContents(button).height())
            faults << QStringLiteral("%1's caption needs %2 px in height, has %3")
                          .arg(button->objectName())
                          .arg(tall)
                          .arg(buttonContents(button).height());
    }
    for (const QGroupBox* box : window->findChildren<QGroupBox*>()) {
        if (box->window() != window || box->title().isEmpty())
            continue;
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.rect = box->rect();
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        const int needed = advance(box, box->title());
        if (title.left() < 0 || title.right() >= box->width() || needed > box->width())
            faults << describe(box, box->title(), needed, box->width());
    }
    for (const QTabBar* tabs : window->findChildren<QTabBar*>()) {
        for (int index = 0; tabs->window() == window && index < tabs->count(); ++index) {
            if (tabs->tabRect(index).right() >= tabs->parentWidget()->width())
                faults << QStringLiteral("tab \"%1\" lies outside %2")
                              .arg(tabs->tabText(index), tabs->parentWidget()->objectName());
        }
    }
    return faults;
}

void expectFitsTheDesktop(const QWidget* window) {
    SCOPED_TRACE(window->objectName().toStdString());
    const QStringList faults = textsThatDoNotFit(window);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    for (const QWidget* child : window->findChildren<QWidget*>()) {
        if (child->window() != window || child->isHidden() || !child->parentWidget())
            continue;
        // A part lies inside the part that holds it, give or take the pixel a picture may overlap the edge
        // by; the inner parts of Qt's own widgets are theirs to place, and what a scroll area's viewport
        // holds may be larger than it.
        const QWidget* holder = child->parentWidget();
        if (holder->inherits("QAbstractScrollArea") || holder->inherits("QStackedWidget") ||
            holder->inherits("QTabWidget") || child->objectName().startsWith(QLatin1String("qt_")) ||
            holder->objectName().startsWith(QLatin1String("qt_")))
            continue;
        EXPECT_TRUE(holder->rect().adjusted(-1, -1, 1, 1).contains(child->geometry()))
            << child->objectName().toStdString() << " lies outside " << holder->objectName().toStdString();
        // Parts beside each other do not cover one another.
        for (const QObject* object : holder->children()) {
            const auto* other = qobject_cast<const QWidget*>(object);
            if (!other || !std::less<const QWidget*>()(child, other) || other->isWindow() || other->isHidden() ||
                other->objectName().startsWith(QLatin1String("qt_")))
                continue;
            EXPECT_FALSE(overlap(child, other))
                << child->objectName().toStdString() << " and " << other->objectName().toStdString() << " overlap";
        }
    }
    const QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    const QRect placed(window->pos(), window->size());
    EXPECT_TRUE(area.contains(placed)) << "the window at " << placed.x() << "," << placed.y() << " " << placed.width()
                                       << "x" << placed.height() << " is not inside the screen's " << area.width()
                                       << "x" << area.height() << " at " << area.x() << "," << area.y();
}

} // namespace formtest
