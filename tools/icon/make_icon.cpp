// Makes the desktop icon from the title screen's emblem (title/emblem_icon.h, the same picture
// the window shows as its icon). Run by the build:
//   brevanox_icon OUTPUT.png SIZE      (SIZE 64, 128 or 256)
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/script/script_platform.h"
#include "state/game.h"
#include "title/emblem_icon.h"

using namespace brevanox;

namespace {

bool WriteRgba(const std::string& path, int size, const std::vector<std::uint8_t>& rgba) {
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
    DrawTitleForIcons(game);
    if (!WriteRgba(argv[1], size, EmblemIcon(platform.screen(), size))) {
        std::fprintf(stderr, "brevanox_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
