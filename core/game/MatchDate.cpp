/*
 * Turns a date text into checked numbers: the form first, then the year, month, day and time, so
 * the first failing check gives the reason.
 */
#include "core/game/MatchDate.h"

#include <cstdio>

namespace talver {

bool MatchDate::IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A month outside 1 to 12 gives 0 and never reaches the table.
int MatchDate::DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<MatchDate::Parts> MatchDate::Read(const std::string& text, std::string* problem) {
    auto refuse = [problem](const std::string& why) -> std::optional<Parts> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    Parts p;
    char tail = 0;
    // The final %c converts only when something follows the seconds, making the count 7; a text
    // that stops early gives fewer than 6.
    if (std::sscanf(text.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%c", &p.day, &p.month, &p.year, &p.hour,
                    &p.minute, &p.second, &tail) != 6) {
        return refuse("дата должна иметь вид дд.ММ.гггг чч:мм:сс");
    }
    if (p.year < FIRST_YEAR || p.year > LAST_YEAR) {
        return refuse("год должен быть от " + std::to_string(FIRST_YEAR) + " до " +
                      std::to_string(LAST_YEAR));
    }
    if (p.month < 1 || p.month > 12) return refuse("месяца с таким номером нет");
    // The month is already known to be valid here. 29.02.2023 fails against 28, while 29.02.2024
    // passes.
    if (p.day < 1 || p.day > DaysInMonth(p.year, p.month))
        return refuse("такого дня нет в календаре");
    if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 ||
        p.second > 59) {
        return refuse("такого времени суток нет");
    }
    return p;
}

}  // namespace talver
