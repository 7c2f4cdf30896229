/*
 * Writes a Game as plain text lines in a fixed order: play figures, well, queue, falling piece,
 * then both sets of settings. It only reads the game, and enumerated states are cast so that they
 * appear as numbers.
 */
#include "app/dump.h"

#include "state/game.h"

namespace brevanox {

namespace {
void Slots(std::ostream& out, const char* name, const SettingSlots& slots) {
    out << name;
    for (int slot = 1; slot <= kSlotCount; ++slot) out << ' ' << slots[slot];
    out << '\n';
}
}  // namespace

void DumpGameState(const Game& game, std::ostream& out) {
    const PlayState& play = game.play;
    const Well& well = game.well;
    out << "score " << play.score << '\n'
        << "level " << play.level << '\n'
        << "falldelay " << play.fallDelay << '\n'
        << "specialstate " << static_cast<int>(play.specialState) << '\n'
        << "paused " << play.paused << '\n'
        << "gamerunning " << play.gameRunning << '\n';
    out << "counts";
    for (auto count : play.blockCounts) out << ' ' << count;
    out << '\n';
    out << "well " << well.columns << ' ' << well.rows << '\n';
    const int lastRow = well.rows + 1;
    // Rows and columns run from 0 to one past the well's size, so the border cells are shown too:
    // a well of 10 columns gives 12 numbers a row.
    for (int r = 0; r <= lastRow; ++r) {
        out << "row " << r << ':';
        for (int c = 0; c <= well.columns + 1; ++c) out << ' ' << well.at(c, r);
        out << '\n';
    }
    // Counts are stored under the row that rowMap gives, so they must be looked up through it.
    for (int r = 0; r <= lastRow; ++r)
        out << "rowcount " << r << ": " << well.rowCount[well.rowMap[r]] << '\n';
    out << "next " << game.queue.next.kind << ' ' << static_cast<int>(game.queue.next.specialState)
        << '\n';
    out << "afternext " << game.queue.afterNext.kind << ' '
        << static_cast<int>(game.queue.afterNext.specialState) << '\n';
    const Piece& piece = game.piece;
    out << "piece " << piece.kind << ' ' << piece.count;
    // Squares count from 1, and no more than five are listed even if `count` is larger.
    for (int i = 1; i <= piece.count && i <= 5; ++i)
        out << ' ' << piece.shownColumn[i] << ' ' << piece.shownRow[i];
    out << '\n';
    Slots(out, "settings", game.settings.current);
    Slots(out, "stored", game.settings.stored);
}

}  // namespace brevanox
