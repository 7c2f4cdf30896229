/*
 * Reads a directory's files into memory once, at construction, and answers lookups from that map
 * alone. While reading, the inline scripts of index.html are hashed and a link is put into the
 * page; the hashes then go into the one policy string. Nothing changes after the constructor, so a
 * file edited on disk shows only through a new PageFiles.
 */
#include "hall/http/page_files.h"

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "hall/wire/wire.h"

namespace brevanox::hall {

namespace {

constexpr std::uintmax_t kMaxPageFileBytes = 64u << 20;

// Extensions compare with their case, so ".PNG" falls through to the plain byte type.
std::string TypeOf(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    if (extension == ".html") return "text/html; charset=utf-8";
    if (extension == ".js") return "text/javascript; charset=utf-8";
    if (extension == ".wasm") return "application/wasm";
    if (extension == ".css") return "text/css; charset=utf-8";
    if (extension == ".png") return "image/png";
    if (extension == ".svg") return "image/svg+xml";
    if (extension == ".json" || extension == ".webmanifest") return "application/manifest+json";
    return "application/octet-stream";
}

// 'sha256-...' of each inline script of the page, for its policy.
std::string InlineScriptHashes(const std::string& html) {
    // Each hash starts with a space, so the whole string can be joined straight onto the
    // script-src list, and is empty when there are no inline scripts.
    std::string hashes;
    std::size_t at = 0;
    while ((at = html.find("<script", at)) != std::string::npos) {
        const std::size_t close = html.find('>', at);
        if (close == std::string::npos) break;
        const bool external = html.substr(at, close - at).find("src=") != std::string::npos;
        const std::size_t end = html.find("</script>", close);
        if (end == std::string::npos) break;
        if (!external) {
            // The browser hashes exactly what stands between the tags, so line breaks and spaces
            // must stay in: trimming here would block the script.
            const std::string body = html.substr(close + 1, end - close - 1);
            unsigned char digest[crypto_hash_sha256_BYTES];
            crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()),
                               body.size());
            // The macro's length includes the closing zero, so the array can be appended as a C
            // string.
            char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES,
                                                  sodium_base64_VARIANT_ORIGINAL)];
            sodium_bin2base64(base64, sizeof base64, digest, sizeof digest,
                              sodium_base64_VARIANT_ORIGINAL);
            hashes += std::string(" 'sha256-") + base64 + "'";
        }
        at = end;
    }
    return hashes;
}

// The world list's link, as the page's last element.
std::string WithHallLink(std::string html) {
    const std::string link =
        "<p style=\"text-align:center\"><a href=\"/hall\">World hall of fame</a></p>\n";
    // Searches from the end, so a "</body>" quoted earlier in a script is passed over. A page
    // without one gets the link appended.
    const std::size_t body = html.rfind("</body>");
    if (body == std::string::npos) return html + link;
    html.insert(body, link);
    return html;
}

}  // namespace

PageFiles::PageFiles(const std::string& directory) {
    // With this error code a directory that cannot be opened gives no entries instead of throwing,
    // and empty() is then true.
    std::error_code error;
    std::string scripts;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        // file_size gives the largest possible number on failure, so a file whose size cannot be
        // read is skipped as too big.
        if (!entry.is_regular_file(error) || entry.file_size(error) > kMaxPageFileBytes) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        PageFile file{bytes.str(), TypeOf(entry.path())};
        const std::string name = entry.path().filename().string();
        if (name == "index.html") {
            scripts = InlineScriptHashes(file.bytes);
            file.bytes = WithHallLink(std::move(file.bytes));
        }
        files_["/" + name] = std::move(file);
    }
    // Built after the loop because the directory comes in no fixed order and index.html may be
    // read last.
    policy_ = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'" + scripts +
              "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; connect-src 'self' "
              "http: https:; "
              "worker-src 'self'; manifest-src 'self'; base-uri 'none'; form-action 'none'; "
              "frame-ancestors 'none'";
}

// An exact lookup of the whole path, with "/" standing for index.html. The pointer stays good as
// long as this object lives.
const PageFile* PageFiles::find(const std::string& path) const {
    const auto found = files_.find(path == "/" ? "/index.html" : path);
    return found == files_.end() ? nullptr : &found->second;
}

}  // namespace brevanox::hall
