#pragma once
// Writing a whole buffer to an open file, however the system splits the writes.
#include <string_view>

namespace brevanox {

// Writes every byte of `bytes` to the file descriptor `fd`, going on after an interrupted or
// short write; false when the system refuses to take more.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace brevanox
