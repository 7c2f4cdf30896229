/*
 * Calls write repeatedly, each time from the first byte not yet taken, until none remain.
 */
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace brevanox {

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        // Zero counts as failure too, else the loop could spin; earlier bytes stay written.
        if (put <= 0) return false;
        written += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace brevanox
