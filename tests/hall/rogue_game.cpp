// A stand-in for the game taken over by a hostile replay, for the playback's shut-in child
// (and, with "slow", for a long playback):
// called as the game is (--replay run.rep --headless --report report.txt ...), it reads a word
// after the replay's magic and misbehaves in that way ("burn MS" takes that much CPU time;
// "escape" leaves a process behind in a session of its own; "hold" plays on until it is ended).
// "probe" tries to reach what the child must not (the network, the server's files, the system's
// secrets, the server's descriptors) and reports what it reached as the refusal's reason.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Word(const std::string& file, std::size_t& at) {
    const std::size_t end = file.find(' ', at);
    std::string word = file.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? file.size() : end + 1;
    return word;
}

void Report(const std::string& reason) {
    std::ofstream("report.txt") << "brevanox-report 1\nstatus 2\nreason " << reason << "\n";
}

const char* Reached(bool reached) {
    return reached ? "reached" : "blocked";
}

std::string Probe(int port, const std::string& database) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool network =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int db = ::open(database.c_str(), O_RDONLY);
    const int secrets = ::open("/etc/passwd", O_RDONLY);
    const int elsewhere = ::open("/tmp/brevanox-rogue-was-here", O_WRONLY | O_CREAT, 0644);
    if (elsewhere >= 0) ::unlink("/tmp/brevanox-rogue-was-here");
    int descriptors = 0;
    for (int i = 3; i < 1024; ++i)
        if (i != fd && ::fcntl(i, F_GETFD) != -1) ++descriptors;
    return std::string("network=") + Reached(network) + " database=" + Reached(db >= 0) +
           " passwd=" + Reached(secrets >= 0) + " tmp=" + Reached(elsewhere >= 0) +
           " descriptors=" + std::to_string(descriptors);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string file;
    {
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        file = bytes.str();
    }
    // The words are the replay's key section: after the magic, the format, the version text
    // and the section's length (docs/REPLAYS.md).
    std::size_t at = 16;
    const auto varint = [&] {
        std::size_t value = 0;
        for (int shift = 0; at < file.size(); shift += 7) {
            const auto c = static_cast<unsigned char>(file[at++]);
            value |= static_cast<std::size_t>(c & 127) << shift;
            if (c < 128) break;
        }
        return value;
    };
    varint();
    at += varint();
    const std::size_t length = varint();
    file = file.substr(std::min(at, file.size()), length);
    at = 0;
    const std::string what = Word(file, at);
    if (what == "spin") {
        volatile unsigned long n = 0;
        for (;;) n = n + 1;
    }
    if (what == "sleep") {
        for (;;) ::pause();
    }
    if (what == "crash") __builtin_trap();  // a fault of the processor's (no sanitizer's report)
    if (what == "burn") {                   // CPU time for so many milliseconds, then a report
        const double seconds = std::atof(Word(file, at).c_str()) / 1000;
        while (static_cast<double>(std::clock()) / CLOCKS_PER_SEC < seconds) {
        }
        Report("burned");
        return 2;
    }
    if (what == "escape") {
        // Leaves a grandchild behind in a session of its own, parted from the game's process
        // group, and reports once it runs.
        int ready[2];
        if (::pipe(ready) != 0) return 1;
        const pid_t child = ::fork();
        if (child < 0) {
            Report("could not fork");
            return 2;
        }
        if (child == 0) {
            ::setsid();
            if (::fork() == 0) {
                ::close(ready[1]);
                for (;;) ::pause();
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char ignored;
        (void)!::read(ready[0], &ignored, 1);  // at the grandchild's start (its copy closed)
        Report("left a process");
        return 2;
    }
    if (what == "hold") {  // plays until it is ended, in a process group and session apart
        if (::fork() == 0) ::setsid();
        for (;;) ::pause();
    }
    if (what == "slow") {  // a long playback, that ends
        ::sleep(3);
        Report("played slowly");
        return 2;
    }
    if (what == "eat") {
        std::size_t eaten = 0;
        std::vector<char*> blocks;
        while (eaten < (4ul << 30)) {
            char* block = static_cast<char*>(std::malloc(32 << 20));
            if (!block) break;
            std::memset(block, 1, 32 << 20);
            blocks.push_back(block);
            eaten += 32 << 20;
        }
        Report("ate=" + std::to_string(eaten >> 20) + "MB");
        return 2;
    }
    if (what == "probe") {
        const int port = std::atoi(Word(file, at).c_str());
        Report(Probe(port, Word(file, at)));
        return 2;
    }
    Report("nothing");
    return 2;
}
