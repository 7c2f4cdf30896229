#include "world/desktop_notice.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace brevanox {

namespace {

// libdbus's own types, held as room enough for them: the program has no header of the library,
// as it never links it. (DBusError is 32 bytes on 64-bit machines, DBusMessageIter 72.)
struct alignas(16) ErrorRoom {
    unsigned char bytes[128];
};
struct alignas(16) IterRoom {
    unsigned char bytes[256];
};
using Connection = void;
using Message = void;

constexpr int kSessionBus = 0;  // DBUS_BUS_SESSION
constexpr int kTypeString = 's';
constexpr int kTypeUint32 = 'u';
constexpr int kTypeInt32 = 'i';
constexpr int kTypeArray = 'a';
constexpr int kExpireMs = 5000;  // as long as the title's notice

struct Dbus {
    void (*errorInit)(ErrorRoom*) = nullptr;
    void (*errorFree)(ErrorRoom*) = nullptr;
    Connection* (*busGetPrivate)(int, ErrorRoom*) = nullptr;
    void (*setExitOnDisconnect)(Connection*, unsigned) = nullptr;
    Message* (*newMethodCall)(const char*, const char*, const char*, const char*) = nullptr;
    void (*iterInitAppend)(Message*, IterRoom*) = nullptr;
    unsigned (*appendBasic)(IterRoom*, int, const void*) = nullptr;
    unsigned (*openContainer)(IterRoom*, int, const char*, IterRoom*) = nullptr;
    unsigned (*closeContainer)(IterRoom*, IterRoom*) = nullptr;
    unsigned (*send)(Connection*, Message*, std::uint32_t*) = nullptr;
    void (*flush)(Connection*) = nullptr;
    void (*messageUnref)(Message*) = nullptr;
    void (*close)(Connection*) = nullptr;
    void (*connectionUnref)(Connection*) = nullptr;
    bool loaded = false;
};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

const Dbus& TheDbus() {
    static const Dbus dbus = [] {
        Dbus found;
        void* library = ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!library) return found;
        found.loaded =
            Find(library, "dbus_error_init", found.errorInit) &&
            Find(library, "dbus_error_free", found.errorFree) &&
            Find(library, "dbus_bus_get_private", found.busGetPrivate) &&
            Find(library, "dbus_connection_set_exit_on_disconnect", found.setExitOnDisconnect) &&
            Find(library, "dbus_message_new_method_call", found.newMethodCall) &&
            Find(library, "dbus_message_iter_init_append", found.iterInitAppend) &&
            Find(library, "dbus_message_iter_append_basic", found.appendBasic) &&
            Find(library, "dbus_message_iter_open_container", found.openContainer) &&
            Find(library, "dbus_message_iter_close_container", found.closeContainer) &&
            Find(library, "dbus_connection_send", found.send) &&
            Find(library, "dbus_connection_flush", found.flush) &&
            Find(library, "dbus_message_unref", found.messageUnref) &&
            Find(library, "dbus_connection_close", found.close) &&
            Find(library, "dbus_connection_unref", found.connectionUnref);
        return found;
    }();
    return dbus;
}

// Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout).
bool AppendNotice(const Dbus& d, Message* message, const std::string& text) {
    IterRoom args{}, actions{}, hints{};
    const char* app = "Brevanox";
    const char* icon = "";
    const char* body = text.c_str();
    const std::uint32_t replaces = 0;
    const std::int32_t expire = kExpireMs;
    d.iterInitAppend(message, &args);
    return d.appendBasic(&args, kTypeString, &app) &&
           d.appendBasic(&args, kTypeUint32, &replaces) &&
           d.appendBasic(&args, kTypeString, &icon) && d.appendBasic(&args, kTypeString, &app) &&
           d.appendBasic(&args, kTypeString, &body) &&
           d.openContainer(&args, kTypeArray, "s", &actions) && d.closeContainer(&args, &actions) &&
           d.openContainer(&args, kTypeArray, "{sv}", &hints) && d.closeContainer(&args, &hints) &&
           d.appendBasic(&args, kTypeInt32, &expire);
}

// The words as plain printable ASCII, at most a line's worth: the server's reasons come from
// elsewhere, and libdbus ends the program over a string that is not UTF-8.
std::string PlainWords(const std::string& text) {
    constexpr std::size_t kMostCharacters = 200;
    std::string plain;
    for (unsigned char c : text) {
        if (plain.size() == kMostCharacters) break;
        plain.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : '?');
    }
    return plain;
}

}  // namespace

bool ShowDesktopNotice(const std::string& words) {
    const std::string text = PlainWords(words);
    // Only a desktop that says where its bus is: libdbus would otherwise start a bus of its
    // own for the program.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus || text.empty()) return false;
    static std::mutex one;
    const std::lock_guard lock(one);
    const Dbus& d = TheDbus();
    if (!d.loaded) return false;
    ErrorRoom error{};
    d.errorInit(&error);
    Connection* connection = d.busGetPrivate(kSessionBus, &error);
    d.errorFree(&error);
    if (!connection) return false;
    // A bus that goes away must not end the game (libdbus's default for a bus connection).
    d.setExitOnDisconnect(connection, 0);
    bool sent = false;
    if (Message* message =
            d.newMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                            "org.freedesktop.Notifications", "Notify")) {
        sent = AppendNotice(d, message, text) && d.send(connection, message, nullptr);
        if (sent) d.flush(connection);
        d.messageUnref(message);
    }
    d.close(connection);
    d.connectionUnref(connection);
    return sent;
}

}  // namespace brevanox
