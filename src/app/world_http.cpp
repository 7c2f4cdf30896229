/*
 * Sends one HTTP request with libcurl and waits for its answer; two helpers check an address and
 * trim its end. SendHttp lends curl a Transfer on its own stack: while curl_easy_perform runs,
 * Take fills its body and Progress reads its stop flag, and either can end the transfer. The
 * answer then carries an error text, or a status with the body.
 */
#include "app/world_http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace brevanox {

namespace {

struct Transfer {
    std::string body;
    std::size_t limit = 0;
    bool tooLong = false;
    const std::atomic<bool>* stop = nullptr;
};

// The limit is tested before anything is appended, so the body never exceeds it: with a limit of
// 100 and 90 bytes held, a block of 20 is refused whole.
std::size_t Take(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer.body.size() + bytes > transfer.limit) {
        transfer.tooLong = true;
        return 0;  // curl stops the transfer
    }
    transfer.body.append(data, bytes);
    return bytes;
}

// A non-zero return makes curl abort the transfer; with a null `stop` that never happens.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& transfer = *static_cast<Transfer*>(user);
    return transfer.stop && transfer.stop->load() ? 1 : 0;
}

}  // namespace

void StartHttp() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsWorldAddress(const std::string& url) {
    if (url.size() > 400) return false;
    const bool http = url.rfind("http://", 0) == 0, https = url.rfind("https://", 0) == 0;
    if (!http && !https) return false;
    const std::string rest = url.substr(http ? 7 : 8);
    if (rest.empty() || rest[0] == '/') return false;
    for (unsigned char c : url)
        if (c <= 32 || c >= 127 || c == '\\') return false;
    const std::string host = rest.substr(0, rest.find('/'));
    return host.find('@') == std::string::npos;
}

std::string WorldBase(const std::string& url) {
    std::string base = url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

HttpAnswer SendHttp(const HttpRequest& request, const std::atomic<bool>* stop) {
    StartHttp();
    HttpAnswer answer;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        answer.error = "no HTTP library";
        return answer;
    }
    Transfer transfer;
    transfer.limit = request.maxAnswerBytes;
    transfer.stop = stop;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed: it comes back as its own 3xx status.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, request.timeoutSeconds);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Take);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "brevanox/" BREVANOX_VERSION);
    if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // curl keeps this pointer without copying, so request.body must stay unchanged until
        // curl_easy_perform returns. The explicit size lets the body hold zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }
    curl_slist* headers = nullptr;
    // No "Expect: 100-continue": the body goes at once.
    headers = curl_slist_append(headers, "Expect:");
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    const CURLcode code = curl_easy_perform(c);
    curl_slist_free_all(headers);
    // A 404 or 500 is still CURLE_OK and comes back as a status. Take's refusal would read as a
    // write error, so tooLong picks the clearer text.
    if (code != CURLE_OK) {
        answer.error = transfer.tooLong ? "the answer is too long" : curl_easy_strerror(code);
        return answer;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(transfer.body);
    return answer;
}

}  // namespace brevanox
