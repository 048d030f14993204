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
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

std::string replaceDateToken(std::string params, const LocalTime& now) {
    static constexpr std::string_view token = "mm-dd-yy";
    const std::size_t at = params.find(token);
    if (at != std::string::npos)
        params.replace(at, token.size(), formatDateToken(now));
    return params;
}

Outcome RunIt(EventTable& table, ParsedEvent& event, const LocalTime& now, Desktop& desktop) {
    const int slot = table.CurrentEvent;
    event.LineBuf = table.EventLines[slot];
    try {
        ThisEvent(event);
    } catch (const ConvertError& error) {
        return Outcome::failure(error.what());
    }
    event.LineBuf = event.EventParams;
    event.NoteName.clear();
    const std::string program = toUpperAscii(event.EventProgram);
    const bool mail = program == "ZPTMAIL.EXE";

    NoteReference reference = splitNoteReference(event.EventParams);
    event.EventParams = std::move(reference.params);
    event.NoteName = cutChars(reference.noteName, MaxNoteNameChars);
    event.EventParams = replaceDateToken(event.EventParams, now);

    const bool dialer = program == "DIALER.EXE";
    if (dialer)
        desktop.clipboard.setText(event.EventParams);

    if (!event.EventProgram.empty()) {
        if (program.find(".WAV") != std::string::npos) {
            desktop.sound.playWave(event.EventProgram);
        } else if (!mail) {
            ChimeTime(desktop.sound);
            const std::size_t slash = event.EventProgram.rfind('/');
            const std::string folder = slash == std::string::npos ? "" : event.EventProgram.substr(0, slash + 1);
            const std::string file = event.EventProgram.substr(folder.size());
            const bool started = desktop.launcher.launch(folder, file, splitParameters(event.EventParams));
            if (!started && dialer)
                desktop.launcher.dial(event.EventParams);
        }
    }

    if (table.EventRepeats[slot] == 0)
        table.EventRepeats[slot] = -1;

    Outcome shown;
    const std::string notePath = (fs::path(table.StartDir) / event.NoteName).string();
    std::error_code code;
    if (isPlainFileName(event.NoteName) && fs::exists(notePath, code)) {
        if (mail) {
            desktop.launcher.startMailCompanion(handOffArgument(event.EventParams, event.NoteName), table.StartDir);
        } else {
            bool cut = false;
            const Result<std::string> text = readWholeFile(notePath, MaxNoteBytes, &cut);
            if (!text.failed() && !cut) {
                desktop.sound.beep();
                desktop.notes.showNote(toCrLf(text.value()), notePath, cutChars(table.EventLines[slot], 9));
            } else if (!text.failed()) {
                shown = Outcome::failure("Cannot show the note \"" + notePath +
                                         "\": Text exceeds memo capacity (a note holds at most " +
                                         std::to_string(MaxNoteBytes) + " bytes).");
            } else {
                shown = Outcome::failure("Cannot open file \"" + notePath + "\". " + text.message() + ".");
            }
        }
    }
    RerunTime(table);
    return shown;
}

} // namespace zeptora
