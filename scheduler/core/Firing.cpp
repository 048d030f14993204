/*
 * Fires the table's current event: it splits the slot's line, starts the program or plays its
 * sound, shows or mails the note, and moves the due time on. NextTime must have chosen
 * CurrentEvent beforehand. Once the line has been split, a failure only adds a message and the
 * remaining steps still run, so a program that cannot start does not hold back its note. The
 * effects outside the table go through Desktop.
 */
#include "Firing.h"

#include "Clockwork.h"
#include "ConvertError.h"
#include "EventLine.h"
#include "HandOffArgument.h"
#include "SafeFile.h"
#include "ScheduleFile.h"
#include "Text.h"

#include <filesystem>

namespace zeptora {

namespace {

namespace fs = std::filesystem;

// A note lies in the start directory: a name that reaches elsewhere names no note.
bool isPlainFileName(const std::string& name) {
    // Joining an absolute path to the start directory would replace that directory, and "." or
    // ".." would name a folder, so these are refused along with any slash.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Only a file whose extension is .wav (any letter case) is played rather than started.
bool isWaveFile(const std::string& program) {
    return toLowerAscii(fs::path(program).extension().string()) == ".wav";
}

// Why the note named in an event's line (fullName, before the cut to 20 characters) cannot be
// shown or mailed; nullopt when it can.
std::optional<std::string> missingNoteReason(const std::string& fullName, const std::string& name,
                                             const std::string& path) {
    // The uncut name is tested, since the cut to 20 characters could drop a later slash.
    if (!isPlainFileName(fullName))
        return "the note file must lie in Zeptora's folder";
    // With an error code exists does not throw; a path that cannot be examined counts as missing.
    std::error_code code;
    if (fs::exists(path, code))
        return std::nullopt;
    // Reached only when no file has the cut name either: a longer name whose first 20 characters
    // match an existing file is accepted.
    if (fullName != name)
        return "its name is longer than " + std::to_string(MaxNoteNameChars) + " characters, and no file \"" + name +
               "\" exists";
    return "the file does not exist";
}

} // namespace

// Replaces the first token only, in exactly this lower-case spelling; a second one stays as text.
std::string replaceDateToken(std::string params, const LocalTime& now) {
    static constexpr std::string_view token = "mm-dd-yy";
    const std::size_t at = params.find(token);
    if (at != std::string::npos)
        params.replace(at, token.size(), formatDateToken(now));
    return params;
}

std::vector<std::string> RunIt(EventTable& table, ParsedEvent& event, const LocalTime& now, Desktop& desktop) {
    std::vector<std::string> messages;
    if (!table.CurrentEvent)
        return messages;
    const int slot = *table.CurrentEvent;
    event.LineBuf = table.EventLines[slot];
    try {
        // A repeat that does not convert ends the firing before any effect, leaving the slot's
        // state and due time as they were.
        ThisEvent(event);
    } catch (const ConvertError& error) {
        messages.push_back(error.what());
        return messages;
    }
    // The upper-case copy serves the comparisons only; launching uses the spelling in the line.
    const std::string program = toUpperAscii(event.EventProgram);
    const bool mail = program == "ZPTMAIL.EXE";

    // The split comes before the dating, so a date token inside the note's name is left alone. The
    // full name stays in reference for the checks and messages.
    const NoteReference reference = splitNoteReference(event.EventParams);
    event.NoteName = cutChars(reference.noteName, MaxNoteNameChars);
    // What the program gets: the parameters proper, dated.
    const std::string params = replaceDateToken(reference.params, now);

    const bool dialer = program == "DIALER.EXE";
    // The number is on the clipboard before the launch, so it is there whether the dialer starts
    // or the desktop's own takes over.
    if (dialer)
        desktop.clipboard.setText(params);

    if (!event.EventProgram.empty()) {
        if (isWaveFile(event.EventProgram)) {
            // A wave event plays in place of the chime. The mail companion is not started in this
            // block, because its hand-off needs the note checked further down.
            desktop.sound.playWave(event.EventProgram);
        } else if (!mail) {
            ChimeTime(desktop.sound);
            // The folder keeps its slash: "/opt/a/run" gives "/opt/a/" and "run". Without a slash
            // it is empty, so the launcher searches PATH.
            const std::size_t slash = event.EventProgram.rfind('/');
            const std::string folder = slash == std::string::npos ? "" : event.EventProgram.substr(0, slash + 1);
            const std::string file = event.EventProgram.substr(folder.size());
            const Outcome started = desktop.launcher.launch(folder, file, splitParameters(params));
            if (started.failed() && dialer)
                desktop.launcher.dial(params);
            else if (started.failed())
                messages.push_back("Cannot start the program \"" + event.EventProgram + "\": " + started.message() +
                                   ".");
        }
    }

    // A failed launch retires a one-time event too. Once retired it is no candidate, so the next
    // choice passes it over.
    if (table.EventRepeats[slot] == 0)
        table.EventStates[slot] = SlotState::Retired;

    if (!reference.noteName.empty()) {
        const std::string notePath = (fs::path(table.StartDir) / event.NoteName).string();
        if (const auto reason = missingNoteReason(reference.noteName, event.NoteName, notePath)) {
            messages.push_back(std::string(mail ? "Cannot mail the note \"" : "Cannot show the note \"") +
                               reference.noteName + "\": " + *reason + ".");
        } else if (mail) {
            desktop.launcher.startMailCompanion(handOffArgument(params, event.NoteName), table.StartDir);
        } else if (const Result<std::string> text = readNoteFile(notePath); text.failed()) {
            messages.push_back(text.message());
        } else {
            desktop.sound.beep();
            // Nine characters cover the time in both forms of a built line: " hh:mm AM", or "hh:mm
            // PM" with one blank after it.
            desktop.notes.showNote(toCrLf(text.value()), notePath, cutChars(table.EventLines[slot], 9));
        }
    }
    // Failed launches and notes reach this step as well; otherwise a repeating event would keep
    // its old due time. CurrentEvent must still name the fired slot, as RerunTime works on that.
    RerunTime(table);
    return messages;
}

Result<std::string> readNoteFile(const std::string& path) {
    bool cut = false;
    Result<std::string> text = readWholeFile(path, MaxNoteBytes, &cut);
    if (text.failed())
        return Outcome::failure("Cannot open file \"" + path + "\". " + text.message() + ".");
    // A note over the limit is refused whole rather than shown shortened.
    if (cut)
        return Outcome::failure("Cannot show the note \"" + path +
                                "\": Text exceeds memo capacity (a note holds at most " + std::to_string(MaxNoteBytes) +
                                " bytes).");
    return text;
}

} // namespace zeptora
