/*
 * Turns the setup dialog's fields into one schedule line and back again, and picks names for new
 * note files. refuseEventFields and BuildEventLine both work on wholeEventLine, so the length that
 * is checked is that of the line before its cut; the check must come first, because building cuts
 * a long line silently. readEventView goes the other way through DueTime, ThisEvent and
 * splitNoteReference. Nothing here keeps state or touches files: chooseNoteName learns which names
 * are taken from its exists callback.
 */
#include "EventEditing.h"

#include "ConvertError.h"
#include "EventLine.h"
#include "Text.h"

#include <algorithm>
#include <cstdio>

namespace zeptora {

namespace {

// Past this every three-digit prefix has been formed once, so counting on finds no new name.
constexpr int LastDateNumber = 99999;

// The remainders keep each number to at most three characters even when negative, so the text and
// its terminator fit the buffer.
std::string hhnn(int hour, int minute) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d%02d", hour % 100, minute % 100);
    return buffer;
}

// The line before its cut to 255 characters.
std::string wholeEventLine(const EventFields& fields) {
    const std::string time = formatHourMinute12(fields.hour, fields.minute);
    std::string line = time.find(" AM") != std::string::npos ? " " : "";
    line += time + "    ," + fields.program + "," + std::to_string(fields.repeatMinutes) + "," + fields.params;
    // The reference must carry no folder: RunIt refuses a note name that holds a slash.
    if (!fields.noteName.empty())
        line += "[" + fileNamePart(fields.noteName) + "]";
    return line;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte letter counts
// once.
std::size_t countChars(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

} // namespace

std::string BuildEventLine(const EventFields& fields) {
    return cutChars(wholeEventLine(fields), MaxLineChars);
}

std::optional<std::string> refuseEventFields(const EventFields& fields) {
    // Only the program is checked for commas. "a,b.exe" would read back as program "a" with
    // "b.exe" as its repeat, while the parameters run from the third comma to the end and may hold
    // more.
    if (fields.program.find(',') != std::string::npos)
        return "The program \"" + fields.program +
               "\" holds a comma, which would end the program in the schedule file: rename the program or its "
               "folder, or start it from a script without a comma in its path.";
    static constexpr std::string_view lineBreaks = "\r\n\x1a";
    if (fields.program.find_first_of(lineBreaks) != std::string::npos ||
        fields.params.find_first_of(lineBreaks) != std::string::npos)
        return std::string("The program and the parameters must each stay on one line.");
    // With a note, the appended reference is the last bracket and the split finds that one:
    // "a[x.txt][b.txt]" gives back "a[x.txt]" and "b.txt". Without one, "a[x.txt]" would lose its
    // own ending.
    if (fields.noteName.empty() && !splitNoteReference(fields.params).noteName.empty())
        return "The parameters end in a bracketed \".txt\" name, which would be read back as the event's note: "
               "put a blank or another character after the \"]\".";
    const std::size_t chars = countChars(wholeEventLine(fields));
    if (chars > MaxLineChars)
        return "The event's line would be " + std::to_string(chars) + " characters long, " +
               std::to_string(chars - MaxLineChars) + " more than the " + std::to_string(MaxLineChars) +
               " a line of the schedule holds: shorten the program or the parameters by " +
               std::to_string(chars - MaxLineChars) + " characters.";
    return std::nullopt;
}

RepeatView showRepeat(int minutes) {
    const int limited = std::clamp(minutes, 0, MaxRepeatMinutes);
    // 120 shows as 2 hours, but 60 and 90 stay in minutes; 2000 is first limited to 1440 and shows
    // as 24 hours.
    if (limited > 60 && limited % 60 == 0)
        return {true, MaxRepeatHours, limited / 60};
    return {false, MaxRepeatMinutes, limited};
}

RepeatView chooseRepeatUnit(int value, bool hours) {
    // The division drops the remainder: 90 becomes 1, and 25 to 59 become 0.
    if (hours)
        return {true, MaxRepeatHours, value > MaxRepeatHours ? value / 60 : value};
    return {false, MaxRepeatMinutes, value};
}

int repeatMinutes(int value, bool hours) {
    return hours ? value * 60 : value;
}

std::optional<std::string> chooseNoteName(const LocalTime& today, int hour, int minute,
                                          const std::function<bool(const std::string&)>& exists) {
    const std::string time = hhnn(hour, minute);
    // Different dates can share a number (11 January and 1 November both give 111). 25 December
    // starts at 1225, prefix "122", which changes to "123" only at 1230; past 9999 the prefixes
    // begin again at "100", so the smaller ones get their turn too.
    for (int dateNumber = std::stoi(std::to_string(today.month) + std::to_string(today.day));
         dateNumber <= LastDateNumber; ++dateNumber) {
        std::string name = std::to_string(dateNumber).substr(0, 3) + time + ".txt";
        if (!exists(name))
            return name;
    }
    return std::nullopt;
}

EventView readEventView(std::string_view line) {
    EventView view;
    ParsedEvent event;
    event.LineBuf = std::string(line);
    // The fields are taken in line order, so a field that does not convert leaves those after it unread.
    const std::size_t timeEnd = line.find(',');
    const std::string_view rest = timeEnd == std::string_view::npos ? line : line.substr(timeEnd + 1);
    const std::size_t programEnd = rest.find(',');
    try {
        // Each field is stored as soon as it converts, and the repeat, the last that can fail, is
        // converted inside ThisEvent. With a repeat of "x" the view therefore keeps its due time
        // and program beside the error.
        view.dueTime = DueTime(timeEnd == std::string_view::npos ? std::string_view() : line.substr(0, timeEnd));
        view.program =
            std::string(programEnd == std::string_view::npos ? std::string_view() : rest.substr(0, programEnd));
        ThisEvent(event);
    } catch (const ConvertError& error) {
        view.error = error.what();
        return view;
    }
    view.repeat = showRepeat(event.EventRepeat);
    const NoteReference note = splitNoteReference(event.EventParams);
    view.params = note.params;
    view.noteName = note.noteName;
    view.email = *view.program == MailProgram;
    return view;
}

bool addsAnEvent(std::string_view program, std::string_view note) {
    return !program.empty() || !note.empty();
}

} // namespace zeptora
