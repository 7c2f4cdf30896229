// Any bytes as a replay file: the reader must neither crash nor hang, and a file it accepts must
// walk from its first record to its end without a fault, every key taken, and read the same
// after itself (as a followed run's file is read after the run so far).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/replay/replay_format.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "replay_read_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevanox::replay;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto recording = ReadRecording(bytes, error);
    if (!recording) {
        if (error.empty()) Finding("a refused file without a reason");
        return 0;
    }
    EventCursor cursor(*recording);
    Event event;
    std::string problem;
    std::size_t records = 0;
    while (cursor.next(event, &problem)) ++records;
    if (!problem.empty()) Finding("an accepted file with a record that does not read");
    if (!cursor.atEnd() || !cursor.keysAllTaken()) Finding("an accepted file not read to its end");
    if (records == 0) Finding("an accepted file without an end");
    // Read again after itself, as a followed run's file that has not grown: only its last chunk
    // is checked again, and the answer is the same.
    std::string again;
    const auto longer = ReadLonger(bytes, *recording, again);
    if (!longer || longer->packed != recording->packed || longer->keys != recording->keys ||
        longer->eventBytes != recording->eventBytes ||
        longer->recordedSeconds != recording->recordedSeconds ||
        longer->complete != recording->complete)
        Finding("an accepted file read after itself is read otherwise");
    return 0;
}
