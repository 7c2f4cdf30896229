/*
 * Turns a game's state at the menu into a compact byte string and back, and starts a replayed
 * program from it. One field walk, EachField, serves three visitors: Saver appends each value,
 * Loader reads them back in the same order, and FiniteCheck looks over the real numbers
 * afterwards. Loader only notes trouble and goes on, so RestoreGame judges the state once it is
 * filled in, by range checks on the settings, well, piece, play and pictures. RunReplayedProgram
 * builds the tables, restores the state, then has the replay put back its screen, and enters the
 * menu only if all of that worked.
 */
#include "app/saved_game.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/main_loop.h"
#include "platform/replay/replay_platform.h"
#include "play/selection.h"
#include "settings/settings_reader.h"
#include "state/game.h"

namespace brevanox {

namespace {

// One list of every field, walked the same way to save and to restore.
template <class Visit>
void EachField(Game& game, Visit& v) {
    // The order of these calls is the byte format: nothing in the bytes names a field or marks
    // where one begins. Adding, removing, moving or retyping a field shifts everything after it,
    // so bytes saved before such a change no longer load as the same state. The comma operator
    // keeps each line's visits in order from left to right.
    SettingsState& settings = game.settings;
    v(settings.current), v(settings.stored), v(settings.working);
    for (HallOfFamePlace& place : settings.hallOfFame) v(place.name), v(place.score);
    v(settings.keepUnreadableFile);

    Well& well = game.well;
    for (auto& row : well.board) v(row);
    v(well.rowMap), v(well.rowCount), v(well.columns), v(well.rows), v(well.columnOffset);
    v(well.originX), v(well.originY);

    Piece& piece = game.piece;
    v(piece.kind), v(piece.count), v(piece.candidateColumn), v(piece.candidateRow);
    v(piece.shownColumn), v(piece.shownRow), v(piece.rotationColumn), v(piece.rotationRow);
    v(piece.boxColumn), v(piece.boxRow), v(piece.candidateRotationColumn);
    v(piece.candidateRotationRow), v(piece.candidateBoxColumn), v(piece.candidateBoxRow);
    v(piece.fallStart), v(piece.fallDeadline), v(piece.dropping);

    PlayState& play = game.play;
    v(play.score), v(play.level), v(play.fallDelay), v(play.pointsFactor), v(play.paused);
    v(play.gameRunning), v(play.gamePlayed), v(play.blocksSinceStep), v(play.speedSteps);
    v(play.blockCounts), v(play.specialState), v(play.removalList), v(play.removalCount);

    BlockQueue& queue = game.queue;
    v(queue.next.kind), v(queue.next.specialState), v(queue.afterNext.kind);
    v(queue.afterNext.specialState), v(queue.sizeWeightTotal), v(queue.sizeThreshold);

    BackgroundState& b = game.background;
    v(b.interval), v(b.lastStepTime), v(b.nextStepTime);
    FractalState& f = b.fractal;
    v(f.root2), v(f.x), v(f.dx), v(f.colour), v(f.minLength), v(f.length), v(f.dirX), v(f.dirY);
    v(f.ring), v(f.head), v(f.tail);
    RouletteState& r = b.roulette;
    v(r.ringRadii), v(r.wheelRadii), v(r.ringRadius), v(r.wheelRadius), v(r.pen), v(r.period);
    v(r.t), v(r.colour1), v(r.colour2), v(r.figures), v(r.figureLimit);
    KaleidoscopeState& k = b.kaleidoscope;
    v(k.half), v(k.h), v(k.hs), v(k.cornerX), v(k.cornerY), v(k.newX), v(k.newY), v(k.oldX);
    v(k.oldY), v(k.edge), v(k.u), v(k.scale), v(k.colour), v(k.steps);
    JuliaState& j = b.julia;
    v(j.lambda), v(j.zx), v(j.zy), v(j.k), v(j.steps), v(j.colour);
    BouncingLineState& line = b.bouncingLine;
    for (auto& segment : line.segments) v(segment);
    v(line.newest), v(line.velocity), v(line.colour), v(line.colourSteps);

    v(game.menu.lastKey), v(game.menu.lastKeyCode);
    v(game.hallEntry.newPlace), v(game.hallEntry.typing), v(game.hallEntry.name);
    v(game.preference.group), v(game.preference.column);
}

// Packs values with no padding and the lowest byte first, whatever the machine's own byte order.
// The overloads fix each type's width, and an array is its elements in turn, without a count.
struct Saver {
    std::string bytes;
    void put(std::uint32_t value, int size) {
        // For example, the 16-bit value -2 comes in as 0xFFFE and is stored as FE, then FF.
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    }
    void operator()(std::int16_t& value) { put(static_cast<std::uint16_t>(value), 2); }
    void operator()(SpecialState& value) { put(static_cast<std::uint16_t>(value), 2); }
    void operator()(int& value) { put(static_cast<std::uint32_t>(value), 4); }
    void operator()(bool& value) { put(value ? 1 : 0, 1); }
    void operator()(float& value) {
        std::uint32_t bits = 0;
        // The bit pattern is kept rather than a decimal text, so the number comes back exactly:
        // 1.0 is 0x3F800000, stored as 00 00 80 3F.
        std::memcpy(&bits, &value, sizeof bits);
        put(bits, 4);
    }
    void operator()(std::string& text) {
        put(static_cast<std::uint32_t>(text.size()), 1);
        bytes += text.substr(0, 255);
    }
    template <class T, std::size_t N>
    void operator()(std::array<T, N>& values) {
        for (T& value : values) (*this)(value);
    }
};

// The mirror of Saver: each overload must take just the bytes that Saver's overload for that type
// put. `short_` is set by missing bytes and also by a bad bool, and is never cleared, so one test
// after the walk covers every read.
struct Loader {
    std::string_view bytes;
    std::size_t at = 0;
    bool short_ = false;
    std::uint32_t take(int size) {
        // `at` never passes the end, so the subtraction cannot wrap. With 12 bytes and `at` at 10,
        // asking for 4 finds 2 left: the read gives 0 and `at` stays where it is.
        if (bytes.size() - at < static_cast<std::size_t>(size)) {
            short_ = true;
            return 0;
        }
        std::uint32_t value = 0;
        // Each byte goes through an unsigned type first; a negative char would otherwise spread
        // its sign bits over the higher bytes.
        for (int i = 0; i < size; ++i)
            value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i]))
                     << (8 * i);
        at += static_cast<std::size_t>(size);
        return value;
    }
    void operator()(std::int16_t& value) { value = static_cast<std::int16_t>(take(2)); }
    // The cast takes any 16-bit number; PlayCouldBe later refuses those outside the enumeration's
    // range.
    void operator()(SpecialState& value) { value = static_cast<SpecialState>(take(2)); }
    void operator()(int& value) { value = static_cast<int>(take(4)); }
    void operator()(bool& value) {
        const std::uint32_t byte = take(1);
        // Saver writes only 0 or 1, so any other byte means that these are not its bytes.
        short_ = short_ || byte > 1;
        value = byte == 1;
    }
    void operator()(float& value) {
        const std::uint32_t bits = take(4);
        std::memcpy(&value, &bits, sizeof value);
    }
    void operator()(std::string& text) {
        const std::size_t size = take(1);
        // The length byte may claim up to 255 characters, so it is held against what is left
        // before the text is cut out. The limits on names and keys are checked later, in
        // RestoreGame.
        if (bytes.size() - at < size) {
            short_ = true;
            return;
        }
        text.assign(bytes.substr(at, size));
        at += size;
    }
    template <class T, std::size_t N>
    void operator()(std::array<T, N>& values) {
        for (T& value : values) (*this)(value);
    }
};

// Every real number of the state is finite: the game never makes another.
struct FiniteCheck {
    bool good = true;
    void operator()(float& value) { good = good && std::isfinite(value); }
    template <class T, std::size_t N>
    void operator()(std::array<T, N>& values) {
        for (T& value : values) (*this)(value);
    }
    // Takes every type that is neither a float nor an array, so the same walk can pass over
    // integers, flags and texts.
    template <class T>
    void operator()(T&) {}
};

bool In(int value, int low, int high) {
    return value >= low && value <= high;
}

// For an index kept as a real number: 3.0 passes for 0 to 7, while 2.5 and 8.0 do not. NaN fails
// too, as it never equals its own floor.
bool Whole(float value, int low, int high) {
    return value == std::floor(value) && value >= static_cast<float>(low) &&
           value <= static_cast<float>(high);
}

// Limits a copy and compares: a slot that the limiting had to change was out of range. The ranges
// thus stay in LimitSettingsToRanges alone.
bool SlotsInRange(const SettingSlots& slots) {
    SettingSlots limited = slots;
    LimitSettingsToRanges(limited);
    return limited == slots;
}

// The well as a game of some size leaves it: its measures, its row map and every cell.
bool WellCouldBe(const Well& well) {
    // The measures must all belong to the same size. Size 0 is 8 columns by 18 rows with offset
    // -1, size 2 is 12 by 22 with offset 1, and the origin centres the well on (320, 240). A well
    // of 8 columns by 22 rows matches no size.
    bool sized = false;
    for (int size = 0; size <= 2; ++size)
        sized = sized || (well.columns == 2 * size + 8 && well.rows == 2 * size + 18 &&
                          well.columnOffset == size - 1 &&
                          well.originX == 320 - kCellSize * well.columns / 2 &&
                          well.originY == 240 - kCellSize * well.rows / 2);
    if (!sized) return false;
    for (int p = 0; p < 26; ++p) {
        if (!In(well.rowMap[p], 0, 25) || !In(well.rowCount[p], 0, 16)) return false;
        for (std::int16_t cell : well.board[p])
            if (!In(cell, 0, kWaterValue) && cell != kWallValue) return false;
    }
    return true;
}

// The well must have passed WellCouldBe first, since its columns and rows set the bounds here.
// With 8 columns, a piece's column may lie from -32 to 40.
bool PieceCouldBe(const Piece& piece, const Well& well) {
    if (!In(piece.kind, 0, kBlockKinds) || !In(piece.count, 0, 5) || !In(piece.dropping, -1, 1))
        return false;
    // All six places are checked, whatever `count` says.
    for (int i = 0; i < 6; ++i)
        if (!In(piece.candidateColumn[i], -32, well.columns + 32) ||
            !In(piece.shownColumn[i], -32, well.columns + 32) ||
            !In(piece.candidateRow[i], -32, well.rows + 32) ||
            !In(piece.shownRow[i], -32, well.rows + 32))
            return false;
    return true;
}

bool PlayCouldBe(const PlayState& play, const BlockQueue& queue) {
    const auto special = [](SpecialState s) { return In(s, kOrdinary, kWaterRunning); };
    // `gameRunning` must be 0 because the restored program starts at the menu, with no game under
    // way.
    if (!In(play.level, 1, 9) || !In(play.paused, 0, 1) || play.gameRunning != 0 ||
        !In(play.gamePlayed, 0, 1) || !special(play.specialState) || !In(play.removalCount, 0, 35))
        return false;
    // Entries past `removalCount` are checked as well, so each one is a row from 0 to 25.
    for (std::int16_t row : play.removalList)
        if (!In(row, 0, 25)) return false;
    return In(queue.next.kind, 0, kBlockKinds) && In(queue.afterNext.kind, 0, kBlockKinds) &&
           special(queue.next.specialState) && special(queue.afterNext.specialState);
}

// The pictures' indices into their own arrays (a record of the fractal's ring is six reals);
// their colours need no check, as every drawing takes a colour's low four bits.
bool PicturesCouldBe(const BackgroundState& b) {
    // A record starting at `head` or `tail` takes that real and the five after it, so the last
    // start that stays inside the ring is its size less 6.
    const FractalState& f = b.fractal;
    return Whole(f.head, 0, FractalState::kRingSize - 6) &&
           Whole(f.tail, 0, FractalState::kRingSize - 6) && Whole(b.kaleidoscope.edge, 0, 7) &&
           Whole(b.bouncingLine.newest, 0, 10);
}

}  // namespace

std::string SaveGame(const Game& game) {
    Saver saver;
    EachField(const_cast<Game&>(game), saver);  // the saver only reads
    // A member is not moved out by a plain return, so the move spares a copy of the whole string.
    return std::move(saver.bytes);
}

// The fields are written straight into `game`, so after false it holds a mixture of restored and
// doubtful values and must not be played. `error` is worded to follow the file's name in a
// message.
bool RestoreGame(std::string_view bytes, Game& game, std::string& error) {
    Loader loader{bytes};
    EachField(game, loader);
    FiniteCheck finite;
    EachField(game, finite);
    const SettingsState& settings = game.settings;
    // The position must be exactly at the end: bytes left over are refused just as missing ones
    // are.
    bool good = !loader.short_ && loader.at == bytes.size() && finite.good &&
                SlotsInRange(settings.current) && SlotsInRange(settings.stored) &&
                SlotsInRange(settings.working);
    for (const HallOfFamePlace& place : settings.hallOfFame)
        good = good && place.name.size() <= static_cast<std::size_t>(kMaxNameLength);
    // The order matters: WellCouldBe comes before PieceCouldBe, which relies on the well's
    // measures.
    good = good && WellCouldBe(game.well) && PieceCouldBe(game.piece, game.well) &&
           PlayCouldBe(game.play, game.queue) && PicturesCouldBe(game.background) &&
           game.menu.lastKey.size() <= 2 && In(game.hallEntry.newPlace, 0, kPlaces) &&
           game.hallEntry.name.size() <= static_cast<std::size_t>(kMaxNameLength) &&
           In(game.preference.group, 1, 7) && In(game.preference.column, 1, 5);
    if (good) {
        // The size thresholds follow from the settings in play: they are the game's to work
        // out, never the file's to say.
        const BlockQueue saved = game.queue;
        // Run only once the settings are known to be in range. It works the two figures out in
        // `game.queue` itself, so the file's figures are copied beforehand for the comparison.
        ComputeSizeThresholds(game);
        good = saved.sizeWeightTotal == game.queue.sizeWeightTotal &&
               saved.sizeThreshold == game.queue.sizeThreshold;
    }
    if (!good)
        error = "is damaged (the game's state it starts from is not one the game could have)";
    return good;
}

// Gives the program's exit status, or -1 with `error` set when the starting state or screen is
// refused; RunProgram and RunProgramFromMenu give 0 or 1, so the two cannot be confused.
int RunReplayedProgram(Game& game, replay::ReplayPlatform& replay, std::string& error) {
    // A recording without a starting state is of a whole run and goes through the ordinary
    // start-up.
    if (!replay.start()) return RunProgram(game);
    // The saved bytes hold only what EachField walks, so the tables are built anew for a run that
    // begins at the menu.
    BuildTables(game);
    if (!RestoreGame(replay.start()->game, game, error)) return -1;
    if (!replay.startWhereRecorded()) {
        error = "is damaged (the screen it starts from is not one)";
        return -1;
    }
    return RunProgramFromMenu(game);
}

}  // namespace brevanox
