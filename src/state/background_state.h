#pragma once
// The state of the animated pictures left of the well: the scheduler and each level's own
// variables, some of them kept from one run of a level to the next.
#include <array>
#include <cstdint>

namespace brevanox {

// Level 1: a fractal of line segments mirrored about y = 240. Each step takes the oldest
// segment record in the ring and draws its two children, each 1/sqrt 2 as long.
struct FractalState {
    static constexpr int kRingSize = 3241;  // reals; records of six start at multiples of 6
    static constexpr float kRingWrap = 3200;

    float root2 = 0;              // s: the square root of 2 as a single-precision real
    float x = 0;                  // X: where the current picture starts
    float dx = 0;                 // dX: +3 or -3, the shift from picture to picture
    float colour = 0;             // C: 1..15 for the picture, 0 while its first step is drawn
    float minLength = 0;          // M: the shortest segment that is still expanded
    float length = 0;             // B: the current segment length
    std::array<float, 8> dirX{};  // direction k points k x 45 degrees clockwise from up
    std::array<float, 8> dirY{};
    // Records (x1, y1, x2, y2, direction, length); the first point is the second moved by the
    // length in the direction.
    std::array<float, kRingSize> ring{};
    float head = 0;  // H: index of the record read next
    float tail = 0;  // T: index of the record written last

    bool operator==(const FractalState&) const = default;
};

// Level 5: pairs of roulette curves centred on the screen's left edge.
struct RouletteState {
    std::array<std::int16_t, 4> ringRadii{};    // filled by the set-up
    std::array<std::int16_t, 13> wheelRadii{};  // filled by the set-up
    std::int16_t ringRadius = 0;                // R
    std::int16_t wheelRadius = 0;               // r
    std::int16_t pen = 0;                       // d
    float period = 0;                           // T: t runs from 0 to this
    float t = 0;
    std::int16_t colour1 = 0;
    std::int16_t colour2 = 0;
    // Kept from one run of the level to the next: the figures since the last clearing and how
    // many the screen takes before the next.
    std::int16_t figures = 0;      // n
    std::int16_t figureLimit = 0;  // L, 0 = to be drawn afresh

    bool operator==(const RouletteState&) const = default;
};

// Level 6: a kaleidoscope of lines between the edges of a hexagon and its neighbours.
struct KaleidoscopeState {
    float half = 0;  // half the width of the hexagon
    float h = 0;     // half / sqrt 3
    float hs = 0;    // 3 h: the vertical distance to a neighbouring hexagon's centre
    std::array<float, 7> cornerX{};  // corner offsets from the centre; entry 6 repeats 0
    std::array<float, 7> cornerY{};
    std::array<float, 7> newX{};  // C[1..6]: the newest point of each edge
    std::array<float, 7> newY{};
    std::array<float, 7> oldX{};  // P[1..6]: the point before it
    std::array<float, 7> oldY{};
    float edge = 0;   // i: the edge drawn next, 7 = start a new cycle
    float u = 0;      // the fraction along each edge for this cycle
    float scale = 0;  // s: how far the hexagon is shrunk about its centre
    std::int16_t colour = 0;
    float steps = 0;  // m: kept across runs; the area is cleared when it passes 400

    bool operator==(const KaleidoscopeState&) const = default;
};

// Level 7: Julia sets of the logistic map by random inverse iteration.
struct JuliaState {
    float lambda = 0;
    float zx = 0;
    float zy = 0;
    float k = 0;              // 4 lambda / lambda^2
    float steps = 0;          // n: points of the current figure
    std::int16_t colour = 0;  // q: kept, so the next run's first figure differs from it

    bool operator==(const JuliaState&) const = default;
};

// Level 8: a line bouncing in the left area, trailing its last 11 positions.
struct BouncingLineState {
    std::array<std::array<float, 4>, 11> segments{};  // x1, y1, x2, y2 each; kept across runs
    float newest = 0;                                 // j
    std::array<float, 4> velocity{};                  // vx1, vy1, vx2, vy2; kept across runs
    std::int16_t colour = 0;                          // q, 1..15
    float colourSteps = 0;                            // cc: kept across runs

    bool operator==(const BouncingLineState&) const = default;
};

struct BackgroundState {
    float interval = 0;  // seconds between steps, 0 = every call
    float lastStepTime = 0;
    float nextStepTime = 0;

    FractalState fractal;
    RouletteState roulette;
    KaleidoscopeState kaleidoscope;
    JuliaState julia;
    BouncingLineState bouncingLine;

    bool operator==(const BackgroundState&) const = default;
};

}  // namespace brevanox
