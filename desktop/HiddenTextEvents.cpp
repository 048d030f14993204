/*
 * Keeps the text of line edits that do not echo it normally out of the accessibility events screen
 * readers get. hideHiddenTextChanges installs hideChange as Qt's update handler; that swaps
 * inserted and removed text for placeholders and delivers the event through passOn, which takes
 * the handler out for the moment. Other events go on unchanged.
 */
#include "HiddenTextEvents.h"

#include <QAccessible>
#include <QLineEdit>
#include <QStyle>

namespace zeptora {

namespace {

// The text a change of length characters shows in edit.
QString shown(const QLineEdit* edit, qsizetype length) {
    // With NoEcho not even the length may show, so the event carries empty text.
    if (edit->echoMode() == QLineEdit::NoEcho)
        return {};
    const int bullet = edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit);
    return QString(length, QChar(static_cast<char16_t>(bullet)));
}

void passOn(QAccessibleEvent* event);

void hideChange(QAccessibleEvent* event) {
    const auto* edit = qobject_cast<const QLineEdit*>(event->object());
    // The cast also gives null for an event without an object or from another kind of widget.
    // Every echo mode but Normal is masked, PasswordEchoOnEdit included.
    if (!edit || edit->echoMode() == QLineEdit::Normal) {
        passOn(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        // Positions and length stay true, only the characters differ: three typed letters are told
        // as three of the style's password characters.
        QAccessibleTextInsertEvent hidden(event->object(), inserted->changePosition(),
                                          shown(edit, inserted->textInserted().size()));
        hidden.setCursorPosition(inserted->cursorPosition());
        passOn(&hidden);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent hidden(event->object(), removed->changePosition(),
                                          shown(edit, removed->textRemoved().size()));
        hidden.setCursorPosition(removed->cursorPosition());
        passOn(&hidden);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent hidden(event->object(), updated->changePosition(),
                                          shown(edit, updated->textRemoved().size()),
                                          shown(edit, updated->textInserted().size()));
        hidden.setCursorPosition(updated->cursorPosition());
        passOn(&hidden);
        return;
    }
    default:
        passOn(event);
    }
}

// Qt hands an event to the platform's screen reader bridge only while no handler is installed.
void passOn(QAccessibleEvent* event) {
    // Left installed, hideChange would be called again by updateAccessibility and recurse without
    // end. It goes back in afterwards so that the next change is masked too.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(hideChange);
}

} // namespace

void hideHiddenTextChanges() {
    // The static's initialiser runs once, so calling this again installs nothing new.
    static const bool installed = [] {
        QAccessible::installUpdateHandler(hideChange);
        return true;
    }();
    (void)installed;
}

} // namespace zeptora
