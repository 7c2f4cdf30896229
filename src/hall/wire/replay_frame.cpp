/*
 * Walks a replay body from front to back, holding each declared size against the bytes that remain
 * and stepping over the contents. CheckReplayFrame knows the order of the sections and words the
 * refusals; Frame keeps the position, which each number or skip moves on, so the calls have to
 * follow the file's layout exactly. The body is only viewed, not copied, and must outlive the
 * Frame.
 */
#include "hall/wire/replay_frame.h"

#include <cstdint>

namespace brevanox::hall {

namespace {

constexpr std::string_view kMagic = "BREVANOX REPLAY\n";
constexpr std::size_t kMostVersionBytes = 64;

class Frame {
public:
    explicit Frame(std::string_view body) : body_(body) {}
    // A little-endian base-128 number of at most 64 bits.
    bool number(std::uint64_t& value) {
        value = 0;
        // Seven bits a byte, lowest first, until a byte without the high bit: 0xAC 0x02 is 44 + 2
        // * 128 = 300.
        for (int shift = 0; shift < 64 && at_ < body_.size(); shift += 7) {
            const auto byte = static_cast<unsigned char>(body_[at_++]);
            // Nine bytes fill 63 bits, so a tenth has room for one more; anything above 1 would
            // overflow or run on.
            if (shift == 63 && byte > 1) return false;
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return true;
        }
        return false;
    }
    bool skip(std::uint64_t bytes) {
        // Compared with what remains, because at_ + bytes could wrap around for a huge declared
        // size.
        if (bytes > body_.size() - at_) return false;
        at_ += static_cast<std::size_t>(bytes);
        return true;
    }
    bool atEnd() const { return at_ == body_.size(); }

private:
    std::string_view body_;
    // Starts behind the magic, so the caller must have found it first; with a shorter body the
    // subtraction in skip() would wrap.
    std::size_t at_ = kMagic.size();
};

bool Refuse(std::string& error, std::string words) {
    error = std::move(words);
    return false;
}

bool CutShort(std::string& error, const char* where) {
    return Refuse(error, std::string("is cut short (it ends inside ") + where + ")");
}

}  // namespace

bool CheckReplayFrame(std::string_view body, std::string& error) {
    if (body.substr(0, kMagic.size()) != kMagic) return Refuse(error, "is not a Brevanox replay");
    Frame frame(body);
    std::uint64_t format = 0, length = 0;
    if (!frame.number(format)) return CutShort(error, "its header");
    if (format == 0 || format > kReplayFormat)
        return Refuse(error, "is of replay format " + std::to_string(format) +
                                 "; this hall reads formats 1 to " + std::to_string(kReplayFormat));
    if (!frame.number(length)) return CutShort(error, "its header");
    // Tested before the skip, so an overlong version is called damage even when the body also ends
    // early.
    if (length > kMostVersionBytes)
        return Refuse(error, "is damaged (its program version is too long)");
    if (!frame.skip(length)) return CutShort(error, "its header");
    if (!frame.number(length) || !frame.skip(length)) return CutShort(error, "its keys");
    // Format 1 has no such section and goes straight on to its events. Unlike the keys, the state
    // may not be empty.
    if (format >= 2 && (!frame.number(length) || length == 0 || !frame.skip(length)))
        return CutShort(error, "the state it starts from");
    for (;;) {
        if (!frame.number(length)) return CutShort(error, "its events");
        // A size of 0 closes the events, so a body that just stops after a chunk counts as cut
        // short.
        if (length == 0) break;
        if (!frame.skip(length)) return CutShort(error, "its events");
    }
    if (!frame.atEnd()) return Refuse(error, "is damaged (bytes follow its end)");
    return true;
}

}  // namespace brevanox::hall
