// Level 1: a fractal of line segments mirrored about y = 240. Every 1024 steps the picture
// starts again in a new colour, shifted 3 pixels; every fifth picture the area is cleared.
#include <cmath>

#include "drawing/level_pictures.h"
#include "platform/numbers.h"
#include "state/game.h"

namespace brevanox {

namespace {

constexpr float kMirrorY = 480;  // a point at y is mirrored to 480 - y, about y = 240

int Index(float index) {
    return static_cast<int>(index);
}

// A segment and its mirror image.
void DrawMirrored(Game& game, float x1, float y1, float x2, float y2) {
    Screen& screen = game.screen();
    screen.drawLine(x1, y1, x2, y2);
    screen.drawLine(x1, kMirrorY - y1, x2, kMirrorY - y2);
}

void WriteRecord(FractalState& f, float at, float x1, float y1, float x2, float y2, float k,
                 float length) {
    float* record = &f.ring[Index(at)];
    record[0] = x1;
    record[1] = y1;
    record[2] = x2;
    record[3] = y2;
    record[4] = k;
    record[5] = length;
}

int Direction(float k) {
    int d = static_cast<int>(k);
    if (d > 7) d -= 8;
    return d;
}

void Restart(Game& game);

// Expands the record at the head into its two children, or restarts a finished picture.
void Expand(Game& game) {
    FractalState& f = game.background.fractal;
    game.screen().setColor(RoundHalfEven(f.colour));
    f.tail += 6;
    if (f.tail > FractalState::kRingWrap) f.tail = 0;
    // The tail runs ahead of the head and never reaches the record being expanded, so the
    // record can be read whole before its children are written.
    const float* record = &f.ring[Index(f.head)];
    const float x1 = record[0], y1 = record[1], x2 = record[2], y2 = record[3];
    const float recordK = record[4];

    int k = Direction(recordK + 1);
    const float length = record[5] / f.root2;
    // A child longer than the last ones drawn is a record of a finished picture.
    if (length > f.length) {
        Restart(game);
        return;
    }
    if (length < f.length) f.length = length;
    const float b = f.length;

    // First child: from the record's first point, turned 45 degrees clockwise.
    const float ax = x1 + f.dirX[k] * b, ay = y1 + f.dirY[k] * b;
    DrawMirrored(game, ax, ay, x1, y1);
    if (b > f.minLength) WriteRecord(f, f.tail, ax, ay, x1, y1, static_cast<float>(k), b);
    f.tail += 6;

    // Second child: from the record's second point, turned 135 degrees clockwise; its record
    // points back from its far end.
    k = Direction(recordK + 3);
    const float bx = x2 + f.dirX[k] * b, by = y2 + f.dirY[k] * b;
    DrawMirrored(game, x2, y2, bx, by);
    k = Direction(static_cast<float>(k + 4));
    if (b > f.minLength) WriteRecord(f, f.tail, x2, y2, bx, by, static_cast<float>(k), b);

    f.head += 6;
    if (f.head > FractalState::kRingWrap) f.head = 0;
}

void Restart(Game& game) {
    FractalState& f = game.background.fractal;
    f.x += f.dx;
    // Past either end of 10..20 the shift turns and the area is cleared; x itself is left
    // outside, and the next picture moves back in.
    if (f.x > 20 || f.x < 10) {
        f.dx = -f.dx;
        ClearLeftArea(game);
    }
    f.minLength = 128.0f / (32.0f * f.root2);
    const float r = 1.0f / f.root2;
    f.dirX = {0, r, 1, r, 0, -r, -1, -r};
    f.dirY = {-1, -r, 0, r, 1, r, 0, -r};
    f.head = 0;
    f.tail = 0;
    f.length = 1000;
    // The first record: the upward segment from (X, 304) to (X, 176), 128 long.
    WriteRecord(f, 0, f.x, 240 - 64, f.x, 64 + 240, 0, 128);
    // Its two children are drawn in black; the second is then written over, never expanded.
    f.colour = 0;
    Expand(game);
    game.screen().setColor(15);
    f.tail -= 6;
    f.colour = static_cast<float>(FloorInt(game.platform.random() * 15) + 1);
}

}  // namespace

void StartFractal(Game& game) {
    FractalState& f = game.background.fractal;
    f.root2 = std::sqrt(2.0f);
    f.x = 20;
    f.dx = 3;
    Restart(game);
}

void StepFractal(Game& game) {
    Expand(game);
}

}  // namespace brevanox
