#pragma once
// The boards of a time: today's, this week's (weeks begin on Monday), this month's, all time.
// Every day, week and month is UTC's, so that every hall and every player sees one board.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brevanox::hall {

enum class Period { All, Day, Week, Month };

// `period=` as sent: day, week, month or all; absent is all. None for anything else.
std::optional<Period> ParsePeriod(const std::string* text);
const char* PeriodName(Period period);  // "all", "day", "week", "month"

// [since, until) in milliseconds since the epoch: the day, week or month holding `now`; both 0
// for all time.
std::pair<std::int64_t, std::int64_t> PeriodSpan(Period period, std::int64_t now);

// Days since the epoch of "YYYY-MM-DD" (none when it is not such a day), and back.
std::optional<std::int64_t> DayNumber(const std::string& day);
std::string DayOfNumber(std::int64_t day);

// How many days in a row, ending today or yesterday, appear in `days` (latest first, each once).
int DaysInARow(const std::vector<std::string>& days, std::int64_t now);

}  // namespace brevanox::hall
