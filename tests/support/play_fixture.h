#pragma once
// A game on the test platform, set up as start-up sets it up, with ways to lay out the well and
// the block in play by hand.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "play/new_game.h"
#include "play/selection.h"
#include "state/game.h"
#include "support/cell_pictures.h"
#include "support/test_game.h"
#include "support/test_platform.h"

namespace brevanox::testing {

class PlayTest : public ::testing::Test {
protected:
    PlayTest() : game(platform) { SetUpAsStartUp(game); }

    // A new game with an empty well whose first coming blocks are single squares.
    void StartEmptyGame(int size, int speed = 1) {
        auto& s = game.settings.current;
        s[kSize] = static_cast<std::int16_t>(size);
        s[kSpeed] = static_cast<std::int16_t>(speed);
        s[kInitialBlocks] = 0;
        OnlySizes({1, 0, 0, 0, 0});
        platform.queueRandoms({0.9f, 0.5f, 0.9f, 0.5f});
        NewGame(game);
    }

    // The five size settings Mono .. Penta, then the thresholds from them.
    void OnlySizes(std::initializer_list<int> on) {
        int slot = kMono;
        for (int value : on) game.settings.current[slot++] = static_cast<std::int16_t>(value);
        ComputeSizeThresholds(game);
    }

    // The block in play, shown at the given cells, which are not drawn.
    void PlacePiece(int kind, std::vector<std::pair<int, int>> cells) {
        Piece& piece = game.piece;
        piece.kind = static_cast<std::int16_t>(kind);
        piece.count = static_cast<std::int16_t>(cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            piece.shownColumn[i + 1] = piece.candidateColumn[i + 1] =
                static_cast<std::int16_t>(cells[i].first);
            piece.shownRow[i + 1] = piece.candidateRow[i + 1] =
                static_cast<std::int16_t>(cells[i].second);
        }
    }

    // Fills logical row `row` with squares of `kind` except the listed columns.
    void FillWellRow(int row, int kind, std::vector<int> gaps = {}) {
        Well& well = game.well;
        int count = 0;
        for (int c = 1; c <= well.columns; ++c) {
            bool gap = false;
            for (int g : gaps) gap = gap || g == c;
            well.at(c, row) = gap ? 0 : static_cast<std::int16_t>(kind);
            count += gap ? 0 : 1;
        }
        well.countOf(row) = static_cast<std::int16_t>(count);
    }

    // The shown cells of the piece, in index order.
    std::vector<std::pair<int, int>> ShownCells() const {
        std::vector<std::pair<int, int>> cells;
        for (int i = 1; i <= game.piece.count; ++i)
            cells.emplace_back(game.piece.shownColumn[i], game.piece.shownRow[i]);
        return cells;
    }

    // True when the 20 x 20 cell at its top-left pixel shows exactly `image`.
    bool ShowsImage(int x, int y, int image) const {
        return ShowsCellImage(platform.view(), game.images[image], x, y);
    }
    bool IsBlack(int x, int y, int width = 20, int height = 20) const {
        return AllOneColour(platform.view(), x, y, width, height, 0);
    }

    TestPlatform platform;
    Game game;
};

}  // namespace brevanox::testing
