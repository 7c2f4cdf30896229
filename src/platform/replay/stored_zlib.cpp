/*
 * Wraps bytes in a zlib stream without compressing them, and takes such a stream apart again. Both
 * directions walk one layout: two header bytes, blocks of a five-byte head and at most 65535 raw
 * bytes, then the raw bytes' Adler-32 sum, high byte first. Nothing is kept between calls.
 */
#include "platform/replay/stored_zlib.h"

#include <algorithm>
#include <cstdint>

namespace brevanox::replay {

namespace {

constexpr std::size_t kMaxBlock = 65535;

// Both sums stay below 65521, so each fits 16 bits: the single byte 97 gives a = b = 98, hence
// 0x00620062.
std::uint32_t Adler32(std::string_view bytes) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

}  // namespace

std::string StoredZlib(std::string_view raw) {
    std::string out;
    // 70000 raw bytes make two blocks: 5 for the first head, 11 for header, last head and sum,
    // 70016 in all.
    out.reserve(raw.size() + raw.size() / kMaxBlock * 5 + 11);
    out += '\x78';  // deflate, a 32 KB window
    out += '\x01';  // no preset dictionary, the fastest level; (0x78 << 8 | 0x01) % 31 == 0
    std::size_t at = 0;
    // Runs once even for empty input, since the stream needs a final block.
    do {
        const std::size_t size = std::min(kMaxBlock, raw.size() - at);
        const bool last = at + size == raw.size();
        out += static_cast<char>(last ? 1 : 0);  // BFINAL, BTYPE 00: stored
        out += static_cast<char>(size & 0xFF);
        out += static_cast<char>(size >> 8);
        out += static_cast<char>(~size & 0xFF);
        out += static_cast<char>((~size >> 8) & 0xFF);
        out.append(raw.substr(at, size));
        at += size;
    } while (at < raw.size());
    const std::uint32_t check = Adler32(raw);
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((check >> shift) & 0xFF);
    return out;
}

StoredResult UnpackStoredZlib(std::string_view stream, std::string& to, std::size_t limit) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(stream[at]); };
    if (stream.size() < 2 + 5 + 4 || (byte(0) & 0x0F) != 8 || (byte(0) << 8 | byte(1)) % 31 != 0 ||
        (byte(1) & 0x20) != 0)
        return StoredResult::Damaged;
    const std::size_t start = to.size();
    std::size_t at = 2;
    for (;;) {
        if (at + 5 > stream.size()) return StoredResult::Damaged;
        const unsigned head = byte(at);
        // Tested before the lengths, which a compressed block does not have.
        if ((head & 0x06) != 0) return StoredResult::NotStored;  // a compressed block
        const unsigned size = byte(at + 1) | byte(at + 2) << 8;
        const unsigned check = byte(at + 3) | byte(at + 4) << 8;
        if ((size ^ check) != 0xFFFF || at + 5 + size > stream.size()) return StoredResult::Damaged;
        // Counts only what this call appended; blocks already copied stay in `to` after a later
        // failure.
        if (to.size() - start + size > limit) return StoredResult::TooLong;
        to.append(stream.substr(at + 5, size));
        at += 5 + size;
        if (head & 1) break;
    }
    // Exactly the four sum bytes must be left; anything after them counts as damage.
    if (at + 4 != stream.size()) return StoredResult::Damaged;
    std::uint32_t check = 0;
    for (int i = 0; i < 4; ++i) check = check << 8 | byte(at + i);
    return check == Adler32(std::string_view(to).substr(start)) ? StoredResult::Good
                                                                : StoredResult::Damaged;
}

}  // namespace brevanox::replay
