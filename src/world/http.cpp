/*
 * Loads libcurl at run time and makes blocking requests through a table of its functions. TheCurl
 * fills that table once for the whole program, and SendHttp uses it with a fresh handle for each
 * call. Two callbacks, Take and Progress, run inside the transfer and share one Transfer on
 * SendHttp's stack, so requests on different threads have no state in common. The address
 * functions only look at text and need no library.
 */
#include "world/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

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

// Called by curl for each stretch of the body. A return other than the number of bytes offered
// ends the transfer with an error. With a limit of 65536 and 65000 bytes held, 536 more still fit;
// 537 are refused whole.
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

// Anything but 0 makes curl abandon the transfer, which SendHttp then reports as an error with
// status 0.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& transfer = *static_cast<Transfer*>(user);
    return transfer.stop && transfer.stop->load() ? 1 : 0;
}

// libcurl, loaded the first time a run goes to the world: linked in, it and the two dozen
// libraries it brings (TLS, Kerberos, LDAP ...) would cost every game some megabytes of memory
// from its first frame, whether or not it ever sends a run.
struct Curl {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    // Set only when every function was found and the global init succeeded. Check it before any
    // call: after a failed load some of the pointers may still be null.
    bool loaded = false;
};

// The pointer's type is deduced from the field it fills. dlsym knows nothing of types, so a field
// declared unlike curl's own function would go unnoticed here.
template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// The static is initialised once, even when several threads arrive together. A failure is kept
// too: the library is not looked for again in this run.
const Curl& TheCurl() {
    static const Curl curl = [] {
        Curl found;
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) return found;
        // The order matters: && stops at the first function missing, so globalInit is called only
        // once all are there.
        found.loaded = Find(library, "curl_global_init", found.globalInit) &&
                       Find(library, "curl_easy_init", found.easyInit) &&
                       Find(library, "curl_easy_cleanup", found.easyCleanup) &&
                       Find(library, "curl_easy_setopt", found.easySetopt) &&
                       Find(library, "curl_easy_perform", found.easyPerform) &&
                       Find(library, "curl_easy_getinfo", found.easyGetinfo) &&
                       Find(library, "curl_easy_strerror", found.easyStrerror) &&
                       Find(library, "curl_slist_append", found.slistAppend) &&
                       Find(library, "curl_slist_free_all", found.slistFreeAll) &&
                       found.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return found;  // the library stays loaded for the rest of the run
    }();
    return curl;
}

}  // namespace

// Called for its side effect, the load and curl's global init. A failure shows only later, as the
// error SendHttp returns.
void StartHttp() {
    TheCurl();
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

// A status such as 404 or 500 is an answer like any other, with its body and no error. Callers
// tell a failed transfer by status 0.
HttpAnswer SendHttp(const HttpRequest& request, const std::atomic<bool>* stop) {
    const Curl& api = TheCurl();
    HttpAnswer answer;
    if (!api.loaded) {
        answer.error = "no HTTP library (libcurl.so.4)";
        return answer;
    }
    std::unique_ptr<CURL, void (*)(CURL*)> curl(api.easyInit(), api.easyCleanup);
    if (!curl) {
        answer.error = "no HTTP library";
        return answer;
    }
    Transfer transfer;
    transfer.limit = request.maxAnswerBytes;
    transfer.stop = stop;
    CURL* c = curl.get();
    api.easySetopt(c, CURLOPT_URL, request.url.c_str());
    api.easySetopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easySetopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, which would not do in a program with several
    // threads.
    api.easySetopt(c, CURLOPT_NOSIGNAL, 1L);
    api.easySetopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    api.easySetopt(c, CURLOPT_TIMEOUT, request.timeoutSeconds);
    api.easySetopt(c, CURLOPT_WRITEFUNCTION, Take);
    api.easySetopt(c, CURLOPT_WRITEDATA, &transfer);
    // Without this curl never calls Progress, and `stop` would have no effect.
    api.easySetopt(c, CURLOPT_NOPROGRESS, 0L);
    api.easySetopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    api.easySetopt(c, CURLOPT_XFERINFODATA, &transfer);
    api.easySetopt(c, CURLOPT_USERAGENT, "brevanox/" BREVANOX_VERSION);
    if (request.method == "POST") {
        api.easySetopt(c, CURLOPT_POST, 1L);
        // curl keeps this pointer and copies nothing, so request.body must stay unchanged until
        // easyPerform returns. The explicit size lets a body hold zero bytes.
        api.easySetopt(c, CURLOPT_POSTFIELDS, request.body.data());
        api.easySetopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
    }
    curl_slist* headers = nullptr;
    // No "Expect: 100-continue": the body goes at once.
    headers = api.slistAppend(headers, "Expect:");
    for (const auto& [name, value] : request.headers)
        headers = api.slistAppend(headers, (name + ": " + value).c_str());
    api.easySetopt(c, CURLOPT_HTTPHEADER, headers);
    const CURLcode code = api.easyPerform(c);
    // The handle only points at the list, so it is freed after the transfer and not before.
    api.slistFreeAll(headers);
    if (code != CURLE_OK) {
        // For a body past the limit curl itself would report just a write error; the flag gives
        // the real reason.
        answer.error = transfer.tooLong ? "the answer is too long" : api.easyStrerror(code);
        return answer;
    }
    api.easyGetinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(transfer.body);
    return answer;
}

}  // namespace brevanox
