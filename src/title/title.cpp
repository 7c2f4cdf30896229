#include "title/title.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "drawing/title_word.h"
#include "state/game.h"

namespace brevanox {

namespace {

// The title screen's shapes, read one record after another every time the screen is drawn:
// a value, the number of squares, then the grid column and row of each square. First the eight
// block letters of BREVANOX (the value a colour; letter k in grid columns 4k - 3 to 4k - 1,
// rows 1 to 5), then the five blocks of the emblem (the value a cell image).
constexpr auto kTitleShapeWords = std::to_array<std::int16_t>({
    // B: ##. / #.# / ##. / #.# / ##.
    4, 10, 1, 1, 2, 1, 1, 2, 3, 2, 1, 3, 2, 3, 1, 4, 3, 4, 1, 5, 2, 5,
    // R: ##. / #.# / ##. / #.# / #.#
    6, 10, 5, 1, 6, 1, 5, 2, 7, 2, 5, 3, 6, 3, 5, 4, 7, 4, 5, 5, 7, 5,
    // E: ### / #.. / ##. / #.. / ###
    14, 10, 9, 1, 10, 1, 11, 1, 9, 2, 9, 3, 10, 3, 9, 4, 9, 5, 10, 5, 11, 5,
    // V: #.# / #.# / #.# / #.# / .#.
    10, 9, 13, 1, 15, 1, 13, 2, 15, 2, 13, 3, 15, 3, 13, 4, 15, 4, 14, 5,
    // A: .#. / #.# / ### / #.# / #.#
    2, 10, 18, 1, 17, 2, 19, 2, 17, 3, 18, 3, 19, 3, 17, 4, 19, 4, 17, 5, 19, 5,
    // N: #.# / ### / ### / #.# / #.#
    3, 12, 21, 1, 23, 1, 21, 2, 22, 2, 23, 2, 21, 3, 22, 3, 23, 3, 21, 4, 23, 4, 21, 5, 23, 5,
    // O: ### / #.# / #.# / #.# / ###
    9, 12, 25, 1, 26, 1, 27, 1, 25, 2, 27, 2, 25, 3, 27, 3, 25, 4, 27, 4, 25, 5, 26, 5, 27, 5,
    // X: #.# / #.# / .#. / #.# / #.#
    5, 9, 29, 1, 31, 1, 29, 2, 31, 2, 30, 3, 29, 4, 31, 4, 29, 5, 31, 5,
    // The emblem: four five-square blocks turning around a white square.
    6, 1, 3, 3,                          // white
    3, 5, 3, 4, 2, 4, 1, 4, 1, 3, 1, 2,  // red
    5, 5, 2, 3, 2, 2, 2, 1, 3, 1, 4, 1,  // yellow
    1, 5, 3, 2, 4, 2, 5, 2, 5, 3, 5, 4,  // green
    0, 5, 4, 3, 4, 4, 4, 5, 3, 5, 2, 5,  // blue
});

constexpr int kLetterRecords = 8;
constexpr int kEmblemRecords = 5;

// Reads the shape words one after the other.
class ShapeReader {
public:
    constexpr std::int16_t Next() { return kTitleShapeWords.at(next_++); }
    constexpr std::size_t Position() const { return next_; }

private:
    std::size_t next_ = 0;
};

constexpr std::size_t ShapeWordsUsed() {
    ShapeReader reader;
    for (int record = 0; record < kLetterRecords + kEmblemRecords; ++record) {
        reader.Next();
        const int squares = reader.Next();
        for (int i = 0; i < 2 * squares; ++i) reader.Next();
    }
    return reader.Position();
}
static_assert(ShapeWordsUsed() == kTitleShapeWords.size(),
              "the title shapes fill their table exactly");

}  // namespace

void ShowVersionLine(Game& game) {
    Screen& screen = game.screen();
    screen.setColor(7);
    screen.printText("DOS version 1.0", true);
    screen.setColor(15);
    screen.printText("", true);
    screen.printText("", true);
}

void ShowWelcome(Game& game) {
    game.platform.setGraphicsScreen();
    Screen& screen = game.screen();
    screen.clearScreen();
    screen.moveTextCursor(1, 23);
    screen.printText("Welcome to ");
    PrintTitleWord(game);
    screen.printText(".  ");
    ShowVersionLine(game);
}

void DrawTitleScreen(Game& game) {
    Screen& screen = game.screen();
    ShapeReader reader;
    // The letters: 5 x 5 squares on a 6-pixel grid, one black pixel between neighbours.
    for (int letter = 0; letter < kLetterRecords; ++letter) {
        screen.setColor(reader.Next());
        const int squares = reader.Next();
        for (int i = 0; i < squares; ++i) {
            const int gx = reader.Next();
            const int gy = reader.Next();
            screen.fillBox(6 * gx + 222, 6 * gy + 5, 6 * gx + 226, 6 * gy + 9);
        }
    }
    screen.setColor(15);
    // The emblem: cell images on a 20-pixel grid. Xor on the cleared screen shows each image
    // as it is.
    for (int block = 0; block < kEmblemRecords; ++block) {
        const CellImage& image = game.images.at(reader.Next());
        const int squares = reader.Next();
        for (int i = 0; i < squares; ++i) {
            const int gx = reader.Next();
            const int gy = reader.Next();
            screen.putImage(20 * gx + 251, 20 * gy + 170, image.data(), PutMode::Xor);
        }
    }
    screen.moveTextCursor(4, 34);
    ShowVersionLine(game);
}

}  // namespace brevanox
