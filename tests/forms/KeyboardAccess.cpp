/*
 * Walks a window's widgets as the Tab key and a screen reader would meet them and returns plain
 * names and lines that tests can compare. A widget on a hidden tab page does not count as visible,
 * so each check shows the window and goes through onEveryPage(), which brings the pages up in
 * turn. The checks gather their results across those visits, and three of them hide the window
 * again if it was hidden before.
 */
#include "KeyboardAccess.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMultiMap>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

namespace formtest {

namespace {

QString nameOf(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Calls visit once with each page of every tab widget of window current in turn (at least once).
template <typename Visit> void onEveryPage(QWidget* window, Visit visit) {
    const QList<QTabWidget*> tabs = window->findChildren<QTabWidget*>();
    // This first visit serves windows without tab widgets. A window with one tab widget of three
    // pages gets four visits and its current page is seen twice, so callers must cope with
    // repeats: they fill a map or test contains() before adding.
    visit();
    for (QTabWidget* tab : tabs) {
        const int shown = tab->currentIndex();
        for (int page = 0; page < tab->count(); ++page) {
            tab->setCurrentIndex(page);
            visit();
        }
        tab->setCurrentIndex(shown);
    }
}

QString acceleratorText(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    // A label's accelerator moves the focus to its buddy; without a buddy the letter does nothing,
    // so it claims no key.
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->buddy() ? label->text() : QString();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    return {};
}

// The controls of the page shown that the Tab key reaches.
QList<QWidget*> tabStops(QWidget* window) {
    QList<QWidget*> stops;
    // The line edit inside a spin box is passed over, as the spin box itself is the stop.
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
            !qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
            stops << widget;
    return stops;
}

} // namespace

std::map<std::string, std::string> accessibleNames(QWidget* window) {
    std::map<std::string, std::string> names;
    const bool wasVisible = window->isVisible();
    window->show();
    names[window->objectName().toStdString()] = nameOf(window).toStdString();
    onEveryPage(window, [&] {
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            // A spin box's text is read as the spin box.
            if (widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus) &&
                !qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) && !qobject_cast<QTabBar*>(widget))
                names[widget->objectName().toStdString()] = nameOf(widget).toStdString();
        }
    });
    if (!wasVisible)
        window->hide();
    return names;
}

QStringList sharedAccelerators(QWidget* window) {
    QStringList shared;
    const bool wasVisible = window->isVisible();
    window->show();
    onEveryPage(window, [&] {
        // Filled anew on each visit, so two controls that use the same letter on different pages,
        // never visible together, do not count as a clash.
        QMultiMap<QString, QString> owners;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisible())
                continue;
            // "&Help" gives Alt+H, kept as "alt+h"; a text without a marked letter gives an empty
            // sequence and is skipped.
            const QKeySequence key = QKeySequence::mnemonic(acceleratorText(widget));
            if (!key.isEmpty())
                owners.insert(key.toString().toLower(), widget->objectName());
        }
        // Tab titles are not widgets of their own, so the loop above cannot see their letters.
        for (QTabBar* bar : window->findChildren<QTabBar*>()) {
            for (int tab = 0; tab < bar->count(); ++tab) {
                const QKeySequence key = QKeySequence::mnemonic(bar->tabText(tab));
                if (!key.isEmpty() && bar->isVisible())
                    owners.insert(key.toString().toLower(), QStringLiteral("tab ") + bar->tabText(tab));
            }
        }
        for (const QString& key : owners.uniqueKeys()) {
            QStringList who = owners.values(key);
            // Sorted so that the same clash gives the same line on every visit and contains() can
            // recognise it. With "alt+h" owned by RepeatHours and HelpBtn the line is "h: HelpBtn
            // RepeatHours".
            who.sort();
            const QString line =
                key.mid(key.lastIndexOf(QLatin1Char('+')) + 1) + QStringLiteral(": ") + who.join(QLatin1Char(' '));
            if (who.size() > 1 && !shared.contains(line))
                shared << line;
        }
    });
    if (!wasVisible)
        window->hide();
    return shared;
}

QStringList windowsInside(QWidget* window) {
    QStringList windows;
    const bool wasVisible = window->isVisible();
    window->show();
    onEveryPage(window, [&] {
        for (QWidget* stop : tabStops(window)) {
            // Climbs from the control's parent and stops short of window itself, whose own role is
            // expected to be that of a window.
            for (QWidget* around = stop->parentWidget(); around && around != window; around = around->parentWidget()) {
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(around);
                const QAccessible::Role role = accessible ? accessible->role() : QAccessible::NoRole;
                // Border is what Qt hands AT-SPI as a frame.
                const bool aWindow =
                    role == QAccessible::Border || role == QAccessible::Window || role == QAccessible::Dialog;
                if (aWindow && !windows.contains(around->objectName()))
                    windows << around->objectName();
            }
        }
    });
    if (!wasVisible)
        window->hide();
    return windows;
}

QStringList caretsBeforeFocus(QWidget* window) {
    QStringList silent;
    // The window is left shown and active here; the caller hides it.
    window->show();
    window->activateWindow();
    // A widget gets the keyboard focus only in an active window. The line returned instead of
    // names makes a comparison with an empty list fail, so a check that could not run does not
    // pass.
    if (!QTest::qWaitForWindowActive(window))
        return {QStringLiteral("the window did not become active")};
    onEveryPage(window, [&] {
        for (QWidget* stop : tabStops(window)) {
            // The focus is parked on the window first, so that giving it to stop is a real change
            // even where stop already had it.
            window->setFocus(Qt::OtherFocusReason);
            // A line edit tells its caret to screen readers where it emits cursorPositionChanged, unless
            // it holds a selection (then the selection tells it); the focus follows once it has the focus.
            QList<QLineEdit*> edits = stop->findChildren<QLineEdit*>();
            // findChildren() returns descendants only, so a stop that is itself a line edit is
            // added by hand; a spin box's inner edit is found as its child.
            if (auto* edit = qobject_cast<QLineEdit*>(stop))
                edits << edit;
            QList<QLineEdit*> moved;
            QList<QMetaObject::Connection> watches;
            for (QLineEdit* edit : edits)
                watches << QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit,
                                            [&moved, edit] { moved << edit; });
            stop->setFocus(Qt::TabFocusReason);
            // Cut before moved goes out of scope, as the handlers hold a reference to it; this
            // also limits the record to caret moves made while the focus arrives.
            for (const QMetaObject::Connection& watch : watches)
                QObject::disconnect(watch);
            // The selection is looked at after the focus has arrived, because receiving it by Tab
            // may select the text. The name reported is that of the stop, not of an edit inside
            // it.
            for (QLineEdit* edit : moved)
                if (!edit->hasSelectedText() && !silent.contains(stop->objectName()))
                    silent << stop->objectName();
        }
    });
    return silent;
}

} // namespace formtest
