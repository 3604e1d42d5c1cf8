#pragma once
// The date of a match, "dd.MM.yyyy HH:mm:ss": it names the match file (the stem of a file is
// the date's digits from the year down to the second, then the side digit) and both devices
// must read it alike. A date is a day of the calendar, with a year from FIRST_YEAR to
// LAST_YEAR, so that every stem has the same fifteen digits and the saved-game list reads it
// back.

#include <optional>
#include <string>

namespace talver {

class MatchDate {
  public:
    static constexpr int FIRST_YEAR = 2000;
    static constexpr int LAST_YEAR = 2099;

    struct Parts {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    };

    // The parts of `text`; nullopt (with the reason in Russian in `problem`, when given) when
    // it is not such a date.
    static std::optional<Parts> Read(const std::string& text, std::string* problem = nullptr);
    // Whether `year` is a leap year of the Gregorian calendar.
    static bool IsLeapYear(int year);
    // The number of days of the month (1 ... 12) in that year.
    static int DaysInMonth(int year, int month);
};

}  // namespace talver
