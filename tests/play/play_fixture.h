#pragma once
// A game on a machine the test drives: chance values queued in order, keys due at given
// virtual milliseconds, a clock that moves 1 ms at every look at it or at the keyboard.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/random_source.h"
#include "play/new_game.h"
#include "play/selection.h"
#include "state/game.h"
#include "tables/catalogue.h"
#include "tables/cell_images.h"

namespace brevanox::testing {

class TestPlatform : public Platform {
public:
    Screen& screen() override { return screen_; }
    void setGraphicsScreen() override { screen_.setGraphicsMode(); }
    void setTextScreen(int columns) override { screen_.setTextMode(columns); }
    std::string pollKey() override {
        tick();
        ++polls_;
        if (buffer_.empty()) return {};
        std::string key = buffer_.front();
        buffer_.pop_front();
        return key;
    }
    float clock() override {
        tick();
        return static_cast<float>(clock_);
    }
    float random() override {
        ++draws_;
        if (randoms_.empty()) return fallback_.next();
        const float value = randoms_.front();
        randoms_.pop_front();
        return value;
    }
    void seedRandom(float seed) override { fallback_.seed(seed); }
    void beep() override {}

    void queueRandoms(std::initializer_list<float> values) {
        randoms_.insert(randoms_.end(), values.begin(), values.end());
    }
    void clearRandoms() { randoms_.clear(); }
    std::size_t randomsLeft() const { return randoms_.size(); }
    int draws() const { return draws_; }
    // Keys put into the buffer once `ms` virtual milliseconds have passed from now.
    void keysAt(int ms, std::vector<std::string> keys) {
        auto& slot = due_[elapsed_ + ms];
        slot.insert(slot.end(), keys.begin(), keys.end());
    }
    void setClock(float seconds) { clock_ = seconds; }
    // `probe` runs once `ms` virtual milliseconds have passed from now, to look at the game.
    void callAt(int ms, std::function<void()> probe) { probes_[elapsed_ + ms] = std::move(probe); }
    // The clock is set to `seconds` once `ms` virtual milliseconds have passed from now.
    void clockAt(int ms, float seconds) { jumps_[elapsed_ + ms] = seconds; }
    const Screen& view() const { return screen_; }
    int elapsedMs() const { return elapsed_; }
    int polls() const { return polls_; }

private:
    void tick() {
        ++elapsed_;
        clock_ += 0.001;
        while (!jumps_.empty() && jumps_.begin()->first <= elapsed_) {
            clock_ = jumps_.begin()->second;
            jumps_.erase(jumps_.begin());
        }
        while (!probes_.empty() && probes_.begin()->first <= elapsed_) {
            auto probe = std::move(probes_.begin()->second);
            probes_.erase(probes_.begin());
            probe();
        }
        while (!due_.empty() && due_.begin()->first <= elapsed_) {
            for (auto& key : due_.begin()->second) buffer_.push_back(key);
            due_.erase(due_.begin());
        }
    }

    Screen screen_;
    std::deque<float> randoms_;
    RandomSource fallback_;
    int draws_ = 0;
    std::deque<std::string> buffer_;
    std::map<int, std::vector<std::string>> due_;
    std::map<int, float> jumps_;
    std::map<int, std::function<void()>> probes_;
    double clock_ = 36000.0;  // in double, so that 1 ms steps add up
    int elapsed_ = 0;
    int polls_ = 0;
};

class PlayTest : public ::testing::Test {
protected:
    PlayTest() : game(platform) {
        BuildCatalogue(game.catalogue);
        BuildPointsTable(game.points);
        BuildDefaultSettings(game.settings.defaults);
        BuildCellImages(game.images);
        game.settings.current = game.settings.defaults;
        game.settings.stored = game.settings.defaults;
    }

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
        const Screen& screen = platform.view();
        for (int dy = 0; dy < 20; ++dy)
            for (int dx = 0; dx < 20; ++dx)
                if (screen.pixel(x + dx, y + dy) != CellImagePixel(game.images[image], dx, dy))
                    return false;
        return true;
    }
    bool IsBlack(int x, int y, int width = 20, int height = 20) const {
        const Screen& screen = platform.view();
        for (int dy = 0; dy < height; ++dy)
            for (int dx = 0; dx < width; ++dx)
                if (screen.pixel(x + dx, y + dy) != 0) return false;
        return true;
    }

    TestPlatform platform;
    Game game;
};

}  // namespace brevanox::testing
