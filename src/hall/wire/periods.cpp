/*
 * Does the calendar sums: finds the span of the day, week or month around a moment, turns dates
 * into day numbers and back, and counts days played in a row. The day number, whole days since the
 * epoch, is the common unit: PeriodSpan rounds a moment down to one and builds the span from it,
 * and DaysInARow compares those that DayNumber reads. Moments are in milliseconds, while the C
 * library's time functions work in seconds.
 */
#include "hall/wire/periods.h"

#include <cstdio>
#include <ctime>

namespace brevanox::hall {

namespace {

constexpr std::int64_t kDayMillis = 24LL * 60 * 60 * 1000;

// C++ division rounds toward zero, which would put the last moment of 1969 in day 0; here -1
// divided by a day gives -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The first moment of the month holding `day`, and of the next.
std::pair<std::int64_t, std::int64_t> MonthOf(std::int64_t day) {
    const std::time_t seconds = static_cast<std::time_t>(day * 86400);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::tm first{};
    first.tm_year = utc.tm_year;
    first.tm_mon = utc.tm_mon;
    // Days of the month count from 1: a zero left here would mean the last day of the month
    // before.
    first.tm_mday = 1;
    std::tm next = first;
    next.tm_mon += 1;  // timegm carries December into the next year
    return {static_cast<std::int64_t>(timegm(&first)) * 1000,
            static_cast<std::int64_t>(timegm(&next)) * 1000};
}

}  // namespace

std::optional<Period> ParsePeriod(const std::string* text) {
    // A null pointer is an absent parameter; an empty text is not, and is refused below.
    if (!text || *text == "all") return Period::All;
    if (*text == "day") return Period::Day;
    if (*text == "week") return Period::Week;
    if (*text == "month") return Period::Month;
    return std::nullopt;
}

const char* PeriodName(Period period) {
    switch (period) {
        case Period::Day:
            return "day";
        case Period::Week:
            return "week";
        case Period::Month:
            return "month";
        case Period::All:
            break;
    }
    return "all";
}

std::pair<std::int64_t, std::int64_t> PeriodSpan(Period period, std::int64_t now) {
    const std::int64_t day = FloorDiv(now, kDayMillis);
    switch (period) {
        case Period::Day:
            return {day * kDayMillis, (day + 1) * kDayMillis};
        // Day 4, Monday 5 January 1970, gives (4 + 7 + 3) % 7 = 0 and stays; day 0 goes back to
        // -3. The + 7 keeps the remainder of a negative day from going below zero.
        case Period::Week: {
            // The epoch's first day was a Thursday: Monday is three days before it.
            const std::int64_t monday = day - ((day % 7 + 7 + 3) % 7);
            return {monday * kDayMillis, (monday + 7) * kDayMillis};
        }
        case Period::Month:
            return MonthOf(day);
        case Period::All:
            break;
    }
    return {0, 0};
}

std::optional<std::int64_t> DayNumber(const std::string& day) {
    int year = 0, month = 0, date = 0;
    // Must stay unread: "2026-1-234" has ten characters too, but fills this fourth field and is
    // refused.
    char tail = 0;
    if (day.size() != 10 ||
        std::sscanf(day.c_str(), "%4d-%2d-%2d%c", &year, &month, &date, &tail) != 3)
        return std::nullopt;
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = date;
    const std::int64_t seconds = timegm(&utc);
    // timegm carries an impossible date over, 30 February into March, so only a date that writes
    // back as the same text is taken. This also refuses "2026- 1- 2", which sscanf reads.
    if (DayOfNumber(FloorDiv(seconds, 86400)) != day) return std::nullopt;  // 2026-02-30
    return FloorDiv(seconds, 86400);
}

std::string DayOfNumber(std::int64_t day) {
    const std::time_t seconds = static_cast<std::time_t>(day * 86400);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

int DaysInARow(const std::vector<std::string>& days, std::int64_t now) {
    const std::int64_t today = FloorDiv(now, kDayMillis);
    std::int64_t expected = today;
    int run = 0;
    for (const std::string& text : days) {
        const auto day = DayNumber(text);
        if (!day || *day > today) continue;  // a day not yet come counts for nothing
        // A player who has not played yet today keeps yesterday's run until the day ends.
        if (run == 0 && *day == today - 1) expected = today - 1;
        // With today as day 100, the days 99, 98 and 96 count 2: 96 is not the 97 expected. A day
        // listed twice would end the count as well.
        if (*day != expected) break;
        ++run;
        --expected;
    }
    return run;
}

}  // namespace brevanox::hall
