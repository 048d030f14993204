#pragma once

#include "EventEditing.h"

#include <optional>
#include <string>
#include <vector>

namespace zeptora {

// The setup dialog's two pages: the program to run, or the note.
enum class SetupPage { Run, Note };

// What the setup dialog shows of one entry of the list.
struct ShownEvent {
    // NewMode from now on: New mode stays, and an empty list starts it.
    bool newMode = false;
    // The row shown; -1 when the list is empty.
    int row = -1;
    // The row's fields; none when the list is empty. When a field did not convert, only the fields
    // before it are filled in, messages holds the conversion error, and the rest of the dialog stays
    // as it was.
    std::optional<EventView> view;
    SetupPage page = SetupPage::Note;
    // The shown event's note, LF line breaks; empty in New mode, without a note, or when its file is
    // missing or could not be read (messages then says why).
    std::string note;
    std::vector<std::string> messages;

    // False when a field of the line did not convert.
    [[nodiscard]] bool complete() const { return !view || !view->error; }
};

// How an Add, Update or Delete ended.
enum class EditResult {
    // Nothing to do (Add with neither a program nor a note, no entry selected): nothing changed.
    Ignored,
    // The change could not be made (messages says why): the list, the files and the table are as before.
    Stopped,
    // The list's change went into the schedule file (unless messages says otherwise) and the table.
    Applied,
};

// The whole outcome of an Add, Update or Delete, for the dialog to show.
struct EditOutcome {
    EditResult result = EditResult::Ignored;
    // What the user must be told, in the order it arose.
    std::vector<std::string> messages;
    // Delete empties the note field.
    bool clearNote = false;
    // Applied: the entry shown again, entry CurrentEvent or else the first.
    std::optional<ShownEvent> shown;
    // Applied: the clock must tick within two seconds, to choose from the rebuilt table.
    bool prodClock = false;
};

// What every Add, Update and Delete takes from the dialog besides the fields.
struct EditContext {
    bool chimeOn = false; // the "&Hourly chime" box, taken over by each change
    bool newMode = false; // NewMode as the change finds it
};

} // namespace zeptora
