#pragma once
// zlib streams of stored (uncompressed) deflate blocks: what the page writes and reads in place
// of zlib, which its build does not have. Any inflater reads what StoredZlib writes; the page's
// own reader takes stored blocks only (a chunk compressed elsewhere is repacked by the page's
// script before the game reads it).
#include <cstddef>
#include <string>
#include <string_view>

namespace brevanox::replay {

std::string StoredZlib(std::string_view raw);

enum class StoredResult { Good, Damaged, TooLong, NotStored };
// Appends the stream's bytes to `to`, at most `limit` of them.
StoredResult UnpackStoredZlib(std::string_view stream, std::string& to, std::size_t limit);

}  // namespace brevanox::replay
