#pragma once
// The line a followed replay writes each time it reaches the cut of the run so far
// (`brevanox --replay F --headless --follow`):
//   live bytes=N seconds=T games=G score=S level=L blocks=B play=P
// N the size of the file it played, T the run's recorded seconds so far, G the games begun,
// S L B the game in play now (or the last one, at its end), P the recorded seconds of play of
// the latest game begun. The child that wrote it played a hostile file: the line is read as
// hostile too (every field there, each a number in its bounds, nothing else).
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevanox::hall {

struct FollowLine {
    std::uint64_t bytes = 0;
    double seconds = 0;
    long long games = 0;
    long long score = 0;
    long long level = 0;
    long long blocks = 0;
    double play = 0;
};

// The line without its newline; none for a line out of shape.
std::optional<FollowLine> ReadFollowLine(std::string_view line);

// Longer than any line a follow writes: past it, what the child writes is no such line.
inline constexpr std::size_t kMaxFollowLine = 256;

}  // namespace brevanox::hall
