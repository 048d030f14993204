// libFuzzer target over the schedule reader and the splitting of event lines. Besides crashes and
// sanitizer findings it checks what the readers promise about their results.

#include "ConvertError.h"
#include "EventLine.h"
#include "EventTable.h"
#include "ScheduleFile.h"
#include "Text.h"
#include "TimeOfDay.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool promise) {
    if (!promise)
        std::abort();
}

// Counts the bytes that start a character, so a two-byte character counts once. A stray
// continuation byte adds nothing, which keeps the count defined for malformed input.
std::size_t countChars(std::string_view text) {
    std::size_t chars = 0;
    for (char c : text)
        chars += zeptora::isContinuationByte(c) ? 0 : 1;
    return chars;
}

// A due time is hours times 100 plus minutes: 1275 lies in the range but fails, because 75 is no
// minute.
bool isDueTime(int due) {
    return due >= 0 && due <= 2359 && due % 100 <= 59;
}

void checkCut(std::string_view text, std::size_t maxChars) {
    const std::string cut = zeptora::cutChars(text, maxChars);
    check(text.substr(0, cut.size()) == cut);
    check(countChars(cut) <= maxChars);
    // Never ends inside a character: what follows the cut starts a new one.
    check(cut.size() == text.size() || !zeptora::isContinuationByte(text[cut.size()]));
    // Without this check an empty cut would pass for every text; one that fits the limit must come
    // back whole.
    check(countChars(text) > maxChars || cut.size() == text.size());
}

void checkSchedule(std::string_view bytes) {
    zeptora::EventTable table;
    zeptora::ParsedEvent event;
    const zeptora::Outcome read = zeptora::ReadSchedule(bytes, table, event);
    check(table.EventCount >= 0 && table.EventCount <= zeptora::MaxEvents);
    // Slots count from 1, so MaxEvents itself is a valid index. Slots past EventCount must still
    // be in their unused state.
    for (int slot = 1; slot <= zeptora::MaxEvents; ++slot) {
        if (slot <= table.EventCount) {
            // A line that does not convert keeps its slot, unscheduled, and is told.
            const bool unreadable = table.EventStates[slot] == zeptora::SlotState::Unreadable;
            // A repeat below 0 keeps its event out of the clock's choice.
            const bool inactive = table.EventStates[slot] == zeptora::SlotState::Inactive;
            check(unreadable || inactive || table.EventStates[slot] == zeptora::SlotState::InUse);
            // For a readable line the two go together both ways: Inactive exactly when the repeat
            // is negative. An unreadable slot's repeat is not looked at.
            check(unreadable || inactive == (table.EventRepeats[slot] < 0));
            // One unreadable line is enough to make the whole read fail, though the other slots
            // stay filled.
            check(unreadable ? table.EventTimes[slot] == zeptora::NotInUse && read.failed()
                             : isDueTime(table.EventTimes[slot]));
            check(!table.EventLines[slot].empty() && countChars(table.EventLines[slot]) <= zeptora::MaxLineChars);
        } else {
            check(table.EventStates[slot] == zeptora::SlotState::Unused &&
                  table.EventTimes[slot] == zeptora::NotInUse && table.EventLines[slot].empty());
        }
    }
    check(!read.failed() || !read.message().empty());
}

void checkLine(const std::string& line) {
    check(countChars(line) <= zeptora::MaxLineChars);
    check(line.find_first_of("\r\n\x1a") == std::string::npos);

    zeptora::ParsedEvent event;
    event.LineBuf = line;
    // A ConvertError is an accepted answer to a bad line; another exception type escapes and ends
    // the run. A broken promise aborts instead of throwing, so the catch cannot hide it.
    try {
        zeptora::ThisEvent(event);
        check(countChars(event.EventTimeText) <= zeptora::MaxTimeTextChars);
        check(event.EventProgram.find(',') == std::string::npos);
        check(event.EventTimeText.size() + event.EventProgram.size() + event.EventParams.size() <= line.size());
    } catch (const zeptora::ConvertError&) {
    }

    // Tried apart from ThisEvent, so a line that fails there still reaches DueTime, here as a
    // whole line.
    try {
        check(isDueTime(zeptora::DueTime(line)));
    } catch (const zeptora::ConvertError&) {
    }

    const zeptora::NoteReference note = zeptora::splitNoteReference(line);
    check(note.params.size() + note.noteName.size() <= line.size());
    check(std::string_view(line).substr(0, note.params.size()) == note.params);

    // Splitting may drop bytes but must not invent or repeat them, so the words together never
    // outgrow the line.
    std::size_t wordBytes = 0;
    for (const std::string& word : zeptora::splitParameters(line))
        wordBytes += word.size();
    check(wordBytes <= line.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkSchedule(bytes);
    for (const std::string& line : zeptora::splitCfgLines(bytes))
        checkLine(line);
    // The first byte sets a limit from 0 to 63 characters, 70 giving 6, and the rest is the text.
    // Empty input has no such byte to read.
    if (size > 0)
        checkCut(bytes.substr(1), data[0] % 64);
    return 0;
}
