/*
 * Turns typed times into hours * 100 + minutes, calendar readings into a running minute count, and
 * readings into label texts. Parsing runs a scanner from left to right over the text: each step
 * skips blanks and consumes input just when it finds what it looks for, so optional parts can be
 * tried in turn. The scanner limits length while DueTime checks ranges, and leftover characters
 * make the whole text invalid.
 */
#include "TimeOfDay.h"

#include "ConvertError.h"
#include "Text.h"

#include <cstdio>
#include <optional>

namespace zeptora {

namespace {

enum class Marker { None, Am, Pm };

class TimeScanner {
public:
    explicit TimeScanner(std::string_view text)
        : m_rest(text) {}

    void skipBlanks() {
        while (!m_rest.empty() && m_rest.front() == ' ')
            m_rest.remove_prefix(1);
    }

    // Looks at two letters without checking what follows them; in "5 PMX" the X is left over and
    // fails the end check in DueTime.
    Marker marker() {
        skipBlanks();
        if (m_rest.size() >= 2) {
            const std::string word = toUpperAscii(m_rest.substr(0, 2));
            if (word == "AM" || word == "PM") {
                m_rest.remove_prefix(2);
                return word == "AM" ? Marker::Am : Marker::Pm;
            }
        }
        return Marker::None;
    }

    std::optional<int> number() {
        skipBlanks();
        int value = 0;
        std::size_t digits = 0;
        while (digits < m_rest.size() && m_rest[digits] >= '0' && m_rest[digits] <= '9') {
            value = value * 10 + (m_rest[digits] - '0');
            // Stopping after four digits keeps value at 9999 or less, so it cannot overflow, and
            // the text is then refused.
            if (++digits > 4)
                return std::nullopt;
        }
        if (digits == 0)
            return std::nullopt;
        m_rest.remove_prefix(digits);
        return value;
    }

    bool separator() {
        skipBlanks();
        if (m_rest.empty() || m_rest.front() != ':')
            return false;
        m_rest.remove_prefix(1);
        return true;
    }

    [[nodiscard]] bool atEnd() {
        skipBlanks();
        return m_rest.empty();
    }

private:
    std::string_view m_rest;
};

std::string twoDigits(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value % 100);
    return buffer;
}

int hour12(int hour) {
    return hour % 12 == 0 ? 12 : hour % 12;
}

} // namespace

std::int64_t minuteSerial(const LocalTime& time) {
    // Days from the civil date (proleptic Gregorian), counted from 1970-01-01.
    const int year = time.month <= 2 ? time.year - 1 : time.year;
    // Integer division rounds towards zero, so 399 is subtracted first for negative years to round
    // down to the right 400-year era.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    // Months count from March, with January and February belonging to the year before, which puts
    // the leap day last. April is month 1: (153 + 2) / 5 = 31 days precede it.
    const int dayOfYear = (153 * (time.month + (time.month > 2 ? -3 : 9)) + 2) / 5 + time.day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the year is 1969, era 4 and dayOfEra 135080: 4 * 146097 + 135080 - 719468 =
    // 0.
    const std::int64_t days = std::int64_t{era} * 146097 + dayOfEra - 719468;
    return days * MinutesPerDay + time.hour * 60 + time.minute;
}

int DueTime(std::string_view timeText) {
    TimeScanner scanner(timeText);
    const auto fail = [&] { return ConvertError::invalidTime(std::string(timeText)); };

    Marker marker = scanner.marker();
    const std::optional<int> hour = scanner.number();
    if (!hour)
        throw fail();
    int minute = 0;
    if (scanner.separator()) {
        const std::optional<int> minutes = scanner.number();
        if (!minutes || *minutes > 59)
            throw fail();
        minute = *minutes;
        if (scanner.separator()) {
            // Seconds are range-checked and then dropped: "5:30:45 PM" gives 1730.
            const std::optional<int> seconds = scanner.number();
            if (!seconds || *seconds > 59)
                throw fail();
        }
    }
    // A marker may stand before or after the time but not at both ends, as the second is then left
    // unread and refused.
    if (marker == Marker::None)
        marker = scanner.marker();
    if (!scanner.atEnd())
        throw fail();

    int hours = *hour;
    if (marker == Marker::None) {
        if (hours > 23)
            throw fail();
    } else {
        if (hours < 1 || hours > 12)
            throw fail();
        // The remainder turns 12 into 0 before the afternoon is added: "12:15 AM" gives 15 and
        // "12:15 PM" gives 1215.
        hours = hours % 12 + (marker == Marker::Pm ? 12 : 0);
    }
    return hours * 100 + minute;
}

std::string formatHourMinute12(int hour, int minute) {
    return twoDigits(hour12(hour)) + ":" + twoDigits(minute) + (hour < 12 ? " AM" : " PM");
}

std::string formatClockLabel(const LocalTime& time) {
    return std::to_string(hour12(time.hour)) + ":" + twoDigits(time.minute) + (time.hour < 12 ? "a" : "p");
}

std::string formatNoteLabel(const LocalTime& time) {
    return std::to_string(hour12(time.hour)) + ":" + twoDigits(time.minute) + (time.hour < 12 ? " am" : " pm");
}

std::string formatDateToken(const LocalTime& time) {
    return twoDigits(time.month) + "-" + twoDigits(time.day) + "-" + twoDigits(time.year % 100);
}

} // namespace zeptora
