#pragma once

#include "EventTable.h"
#include "TimeOfDay.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeptora {

// The mail companion as an event's program names it.
inline constexpr const char* MailProgram = "ZPTMAIL.EXE";
inline constexpr int MaxRepeatMinutes = 1440;
inline constexpr int MaxRepeatHours = 24;
// The note field holds at most this many characters, a line break counting as the two of CR LF.
inline constexpr std::size_t MaxNoteChars = 1024;

// The setup dialog's fields as one event line is built from them.
struct EventFields {
    int hour = 0; // 0..23
    int minute = 0;
    std::string program;
    int repeatMinutes = 0;
    std::string params;
    std::string noteName; // the note file named at the end of the line; empty for none
};

// " hh:mm AM    ,program,repeat,params[note]" (no leading blank for PM), cut to 255 characters.
[[nodiscard]] std::string BuildEventLine(const EventFields& fields);

// Why the fields cannot be saved as an event line that reads back as they are: a comma in the program
// (it would end the program field), a line break in the program or the parameters, parameters of an
// event without a note that end as a note reference does, or a line over 255 characters (the message
// says by how much). nullopt when they can.
[[nodiscard]] std::optional<std::string> refuseEventFields(const EventFields& fields);

// How the repeat field shows an interval: the unit, the spin box's maximum and its value.
struct RepeatView {
    bool hours = false;
    int maximum = MaxRepeatMinutes;
    int value = 0;

    friend bool operator==(const RepeatView&, const RepeatView&) = default;
};

// An interval in minutes, limited to 0..1440, shown in hours when it is a whole number of hours above 60.
[[nodiscard]] RepeatView showRepeat(int minutes);
// The repeat field after its unit was chosen: in hours a value above 24 is taken as minutes and
// divided by 60; in minutes the value stays.
[[nodiscard]] RepeatView chooseRepeatUnit(int value, bool hours);
// The interval in minutes of a repeat field.
[[nodiscard]] int repeatMinutes(int value, bool hours);

// The name for a new note file: the first three digits of the date's month and day ("md", 19 June
// gives 619), the time as "hhnn", ".txt"; while that name exists the date number counts up.
// Returns nullopt when every name the date number can form is taken.
[[nodiscard]] std::optional<std::string> chooseNoteName(const LocalTime& today, int hour, int minute,
                                                        const std::function<bool(const std::string&)>& exists);

// An event line split into the setup dialog's fields. Filled in line order up to the field that did
// not convert, whose message is then in error.
struct EventView {
    std::optional<int> dueTime; // hours * 100 + minutes
    std::optional<std::string> program;
    std::optional<RepeatView> repeat;
    std::string params; // without the note reference
    std::string noteName;
    bool email = false; // the program is the mail companion
    std::optional<std::string> error;
};

[[nodiscard]] EventView readEventView(std::string_view line);

// Adding an event is worth it only with a program or a note; parameters alone do not count.
[[nodiscard]] bool addsAnEvent(std::string_view program, std::string_view note);

} // namespace zeptora
