// What brevanox-hall reads from a request itself, under libFuzzer: the input's first byte picks
// the reader (the name header, base64url, a run's number, a board's id, a page's from and
// count, the playback's report, a trusted proxy's X-Forwarded-For, the access log's line of a
// path), the rest is its text. None may crash, hang or take memory
// beyond its input's size; what one gives must hold its promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hall/http/access_log.h"
#include "hall/http/trusted_proxies.h"
#include "hall/verify/playback_report.h"
#include "hall/wire/wire.h"

using namespace brevanox::hall;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string error;
    switch (data[0] % 8) {
        case 0:
            if (const auto name = DecodeName(text, error)) {
                if (name->empty() || name->size() > kMaxNameCharacters) std::abort();
                for (unsigned char c : *name)
                    if (c < 32 || c == 127) std::abort();
                // A name taken shows as UTF-8 that reads back as the same name.
                if (NameFromUtf8(NameAsUtf8(*name), error) != name) std::abort();
            }
            NameFromUtf8(text, error);
            break;
        case 1:
            if (const auto bytes = DecodeBase64Url(text))
                if (EncodeBase64Url(*bytes) != text) std::abort();  // one text for one value
            break;
        case 2:
            if (const auto id = ParseRunId(text))
                if (*id < 1 || std::to_string(*id) != text) std::abort();
            break;
        case 3:
            if (IsBoardId(text) && text.size() > 20) std::abort();
            break;
        case 4: {
            const std::size_t cut = text.find('&');
            const std::string from = text.substr(0, cut);
            const std::string count = cut == std::string::npos ? "" : text.substr(cut + 1);
            if (const auto page =
                    ParsePageRequest(&from, cut == std::string::npos ? nullptr : &count, error))
                if (page->from < 0 || page->count < 1 || page->count > kMaxPageCount) std::abort();
            break;
        }
        case 6: {
            // Whatever the header, the sender is an address in its short form.
            static const TrustedProxies proxies = [] {
                TrustedProxies made;
                std::string why;
                made.add("10.0.0.0/8", why);
                made.add("2001:db8::/32", why);
                return made;
            }();
            const std::string sender = proxies.senderOf("10.0.0.1", {text});
            const auto address = ParseIp(sender);
            if (!address || address->text() != sender) std::abort();
            break;
        }
        case 7: {
            // One line whatever the path and method: seven fields, printable ASCII only.
            AccessEntry entry;
            entry.sender = std::string_view(text).substr(0, text.size() / 4);
            entry.method = std::string_view(text).substr(text.size() / 4, text.size() / 4);
            entry.target = std::string_view(text).substr(text.size() / 2);
            const std::string line = AccessLine(entry);
            std::size_t spaces = 0;
            for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                const auto c = static_cast<unsigned char>(line[i]);
                if (c == ' ') ++spaces;
                if (c < 0x20 || c >= 0x7f) std::abort();
            }
            if (line.back() != '\n' || spaces != 6) std::abort();
            break;
        }
        default:
            if (const auto report = ReadPlaybackReport(text, error))
                if (report->games.size() > kMaxReportGames) std::abort();
            break;
    }
    return 0;
}
