// Makes the page's app icons from the title screen's emblem, as the desktop icon is made:
//   node brevanox_web_icons.js DIRECTORY
// writes icon-192.png and icon-512.png there. They are "maskable": the emblem stands on the
// game's black, which fills the whole square, inside the circle that every launcher's mask
// leaves whole (four fifths of the side), at the largest whole scale that fits it, so that its
// pixels stay sharp. Built for node by the browser build; node writes the files.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "state/game.h"
#include "title/title.h"

using namespace brevanox;

namespace {

// The emblem's square on the title screen.
constexpr int kLeft = 271, kTop = 190, kSide = 100;

// Enough of a machine to draw the title screen on.
class DrawingOnly final : public Platform {
public:
    Screen& screen() override { return screen_; }
    void setGraphicsScreen() override { screen_.setGraphicsMode(); }
    void setTextScreen(int columns) override { screen_.setTextMode(columns); }
    std::string pollKey() override { return {}; }
    float clock() override { return 0; }
    float random() override { return 0; }
    void seedRandom(float) override {}
    void beep() override {}

private:
    Screen screen_;
};

}  // namespace

// An RGBA picture as a PNG file, by node's zlib.
EM_JS(int, WritePng, (const char* path, const unsigned char* rgba, int size), {
    var fs = require('fs');
    var zlib = require('zlib');
    var table = [];
    for (var n = 0; n < 256; ++n) {
        var c = n;
        for (var k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
        table[n] = c >>> 0;
    }
    var crc = function(bytes) {
        var c = 0xFFFFFFFF;
        for (var i = 0; i < bytes.length; ++i) c = table[(c ^ bytes[i]) & 255] ^ (c >>> 8);
        return (c ^ 0xFFFFFFFF) >>> 0;
    };
    var chunk = function(type, body) {
        var head = Buffer.alloc(8);
        head.writeUInt32BE(body.length, 0);
        head.write(type, 4, 'latin1');
        var tail = Buffer.alloc(4);
        tail.writeUInt32BE(crc(Buffer.concat([ head.subarray(4), body ])), 0);
        return Buffer.concat([ head, body, tail ]);
    };
    var header = Buffer.alloc(13);
    header.writeUInt32BE(size, 0);
    header.writeUInt32BE(size, 4);
    header[8] = 8;  // bits a channel
    header[9] = 6;  // RGBA
    var lines = Buffer.alloc(size * (size * 4 + 1));
    var pixels = HEAPU8.subarray(rgba, rgba + size * size * 4);
    for (var y = 0; y < size; ++y)
        Buffer.from(pixels.subarray(y * size * 4, (y + 1) * size * 4))
            .copy(lines, y * (size * 4 + 1) + 1);
    var png = Buffer.concat([
        Buffer.from([ 137, 80, 78, 71, 13, 10, 26, 10 ]), chunk('IHDR', header),
        chunk('IDAT', zlib.deflateSync(lines, {level : 9})), chunk('IEND', Buffer.alloc(0))
    ]);
    try {
        fs.writeFileSync(UTF8ToString(path), png);
        return 1;
    } catch (e) {
        return 0;
    }
});

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brevanox_web_icons DIRECTORY\n");
        return 2;
    }
    DrawingOnly platform;
    Game game(platform);
    BuildCellImages(game.images);
    platform.setGraphicsScreen();
    DrawTitleScreen(game);
    const Screen& screen = platform.screen();

    // How far from the emblem's centre its farthest lit pixel reaches (its corner's far edge).
    double reach = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (screen.pixel(kLeft + x, kTop + y) != 0)
                reach = std::max(
                    reach,
                    std::hypot(std::max(std::abs(x + 1 - kSide / 2.0), std::abs(x - kSide / 2.0)),
                               std::max(std::abs(y + 1 - kSide / 2.0), std::abs(y - kSide / 2.0))));
    for (const int size : {192, 512}) {
        const int scale = std::max(1, static_cast<int>(0.4 * size / reach));
        const int margin = (size - kSide * scale) / 2;
        std::vector<unsigned char> rgba(static_cast<std::size_t>(size) * size * 4);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int ex = (x - margin) / scale, ey = (y - margin) / scale;
                const bool inside = x >= margin && y >= margin && ex < kSide && ey < kSide;
                const Rgb& c = kPalette[inside ? screen.pixel(kLeft + ex, kTop + ey) : 0];
                unsigned char* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
            }
        const std::string path = std::string(argv[1]) + "/icon-" + std::to_string(size) + ".png";
        if (!WritePng(path.c_str(), rgba.data(), size)) {
            std::fprintf(stderr, "brevanox_web_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
