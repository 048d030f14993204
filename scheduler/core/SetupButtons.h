#pragma once

namespace zeptora {

// Which of the setup dialog's list and buttons are enabled, and the rules that set them.
struct SetupButtons {
    bool list = true;
    bool add = true;
    bool update = true;
    bool del = true;
    bool close = true;

    friend bool operator==(const SetupButtons&, const SetupButtons&) = default;

    // An event was just shown: Update off; in New mode the list off and Add on, otherwise the list on,
    // Add off and Delete on when the list has entries; Close on exactly when Update is off.
    void SetButtons(bool newMode, bool hasEntries) {
        update = false;
        list = !newMode;
        add = newMode;
        if (!newMode && hasEntries)
            del = true;
        close = !update;
    }
    // A field was edited: Update on unless in New mode, Delete off, Close on exactly when Update is off.
    void UpdateOK(bool newMode) {
        update = !newMode;
        del = false;
        close = !update;
    }
    // The time was changed: an edit that also allows adding the fields as a further event.
    void timeChanged(bool newMode) {
        UpdateOK(newMode);
        add = true;
    }
    // A repeat unit was chosen: outside New mode the event can be updated and the edit is pending.
    void repeatUnitChosen(bool newMode) {
        if (newMode)
            return;
        update = true;
        close = false;
    }
    // An entry of the list was clicked and shown: pending edits are dropped.
    void eventClicked() {
        del = true;
        update = false;
        add = false;
        close = true;
    }
    // New mode's blank fields have nothing to delete.
    void fieldsCleared() { del = false; }
};

} // namespace zeptora
