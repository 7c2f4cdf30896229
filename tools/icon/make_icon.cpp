// Makes the desktop icon from the title screen's emblem: four five-square blocks turning round
// a white square, drawn from the game's own cell images. Run by the build:
//   brevanox_icon OUTPUT.png SIZE      (SIZE 64, 128 or 256)
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/script/script_platform.h"
#include "state/game.h"
#include "title/title.h"

using namespace brevanox;

namespace {

// The emblem's square on the title screen.
constexpr int kLeft = 271, kTop = 190, kSide = 100;

bool WriteRgba(const std::string& path, int size, const std::vector<unsigned char>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: brevanox_icon OUTPUT.png SIZE\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size != 64 && size != 128 && size != 256) {
        std::fprintf(stderr, "brevanox_icon: SIZE is 64, 128 or 256\n");
        return 2;
    }
    ScriptPlatform platform(Script{});
    Game game(platform);
    BuildCellImages(game.images);
    platform.setGraphicsScreen();
    DrawTitleScreen(game);
    const Screen& screen = platform.screen();

    // At 128 the 100-pixel emblem stands in a transparent margin; 256 doubles every pixel and
    // 64 averages each 2 x 2 block, so the bevels stay crisp at every size.
    std::vector<unsigned char> base(128 * 128 * 4, 0);
    const int margin = (128 - kSide) / 2;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int colour = screen.pixel(kLeft + x, kTop + y);
            unsigned char* p = &base[((y + margin) * 128 + x + margin) * 4];
            const Rgb& c = kPalette[colour];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = colour == 0 ? 0 : 255;
        }
    std::vector<unsigned char> out(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                int value;
                if (size == 128) {
                    value = base[(y * 128 + x) * 4 + ch];
                } else if (size == 256) {
                    value = base[((y / 2) * 128 + x / 2) * 4 + ch];
                } else {
                    value = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            value += base[((2 * y + dy) * 128 + 2 * x + dx) * 4 + ch];
                    value = (value + 2) / 4;
                }
                out[(static_cast<std::size_t>(y) * size + x) * 4 + ch] =
                    static_cast<unsigned char>(value);
            }
    if (!WriteRgba(argv[1], size, out)) {
        std::fprintf(stderr, "brevanox_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
