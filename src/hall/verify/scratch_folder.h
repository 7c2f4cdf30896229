#pragma once
// The folder a hall's playbacks make their empty directories in: one per running hall, under
// `--scratch`, named after the hall's database, and held with a lock for as long as the hall
// runs. A hall killed in the middle of a playback leaves that playback's directory behind; the
// next hall of the same database to start takes the folder whose lock is free, and with it
// empties what its killed owner left. A folder whose lock another running hall holds is never
// touched.
#include <string>

namespace brevanox::hall {

class ScratchFolder {
public:
    // Takes a folder under `scratch` for a hall of `database`; `error` says why when it cannot.
    ScratchFolder(const std::string& scratch, const std::string& database, std::string& error);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool held() const { return lock_ >= 0; }
    const std::string& path() const { return path_; }
    // Playback directories a killed hall had left in this folder, removed when it was taken.
    int leftoversRemoved() const { return removed_; }

private:
    std::string path_;
    int lock_ = -1;
    int removed_ = 0;
};

}  // namespace brevanox::hall
