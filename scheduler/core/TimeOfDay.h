#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeptora {

// A reading of the local wall clock.
struct LocalTime {
    int year = 2000;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;  // 0..23
    int minute = 0;
    int second = 0;

    [[nodiscard]] int hhmm() const { return hour * 100 + minute; }
};

inline constexpr int MinutesPerDay = 1440;

// The minutes from 1 January 1970 to time on the local calendar: wall-clock minutes, so a minute
// of the day has the same number on both sides of a daylight-saving change.
[[nodiscard]] std::int64_t minuteSerial(const LocalTime& time);

// The one source of the time of day.
class Clock {
public:
    virtual ~Clock() = default;
    // Returns the local time now.
    [[nodiscard]] virtual LocalTime now() const = 0;
};

// Reads a time text ("05:30 PM", " 09:15 AM    ", "17:30", "5:30:45 PM") as hours * 100 + minutes.
// Throws ConvertError "'%s' is not a valid time".
[[nodiscard]] int DueTime(std::string_view timeText);

// "hh:mm AM" / "hh:mm PM", the editor's time text.
[[nodiscard]] std::string formatHourMinute12(int hour, int minute);
// "h:mma" / "h:mmp", the clock label.
[[nodiscard]] std::string formatClockLabel(const LocalTime& time);
// "h:mm am" / "h:mm pm", the note window's first label.
[[nodiscard]] std::string formatNoteLabel(const LocalTime& time);
// "mm-dd-yy", the date that replaces the date token.
[[nodiscard]] std::string formatDateToken(const LocalTime& time);

} // namespace zeptora
