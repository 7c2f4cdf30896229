#pragma once
// The game's page (the web build's files) served from the hall's own origin, with a
// Content-Security-Policy that lets through exactly the page's own scripts: its files, and its
// inline scripts by their hashes.
#include <map>
#include <optional>
#include <string>

namespace brevanox::hall {

struct PageFile {
    std::string bytes;
    std::string type;
};

class PageFiles {
public:
    // Reads the files of `directory` (not below it); index.html gets a link to the hall.
    explicit PageFiles(const std::string& directory);
    // "/", "/index.html", "/index.js" ...; nothing for a name the directory did not hold.
    const PageFile* find(const std::string& path) const;
    const std::string& policy() const { return policy_; }
    bool empty() const { return files_.empty(); }

private:
    std::map<std::string, PageFile> files_;
    std::string policy_;
};

// The policy of the hall's own pages: nothing runs, nothing loads but its own links.
inline constexpr const char* kHallPolicy =
    "default-src 'none'; img-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

}  // namespace brevanox::hall
