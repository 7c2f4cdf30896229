/*
 * Encodes a screen as an RGB PNG in memory through libpng, then hands the finished bytes to the
 * file writer. libpng delivers its output piece by piece to AppendBytes, which collects it in the
 * caller's string.
 */
#include "platform/png_writer.h"

#include <png.h>

#include <vector>

namespace brevanox {

namespace {
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// The bytes only go to a string, so there is nothing to flush.
void NoFlush(png_structp) {}

bool EncodePng(std::string& out, const Screen& screen) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Made before setjmp: libpng reports errors by longjmp, and the jump must not skip this
    // vector's destructor.
    std::vector<png_byte> row(static_cast<std::size_t>(screen.width()) * 3);
    // A libpng error in the writing below comes back here with a nonzero value; out may then hold
    // part of a picture, which EncodeScreenPng drops by returning an empty string.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, screen.width(), screen.height(), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            const Rgb& c = kPalette[screen.pixel(x, y)];
            row[x * 3] = c.r;
            row[x * 3 + 1] = c.g;
            row[x * 3 + 2] = c.b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
}  // namespace

std::string EncodeScreenPng(const Screen& screen) {
    std::string out;
    if (!EncodePng(out, screen)) return {};
    return out;
}

WriteOutcome WriteScreenPng(const Screen& screen, const std::string& path,
                            const WriteRules& rules) {
    const std::string bytes = EncodeScreenPng(screen);
    // An empty string means the encoding failed, and the file at path is then not touched.
    if (bytes.empty()) return WriteOutcome{false, "the picture could not be encoded"};
    return WriteFileSafely(path, bytes, rules);
}

}  // namespace brevanox
